#pragma once
// What the company's plain listing panels (MGMT, HDS, INSD) share: the board view with one
// column that takes the slack while the others fit their contents, the dim hint line under
// it, and the colour hooks of their figure columns.
#include <QString>

#include "widgets/column_spec.h"

class QAbstractItemModel;
class QLabel;
class QTableView;
class QWidget;

namespace functions::company {

// A board view over `model`, striped, with `stretch_column` taking the width the others leave
// and scrolling sideways once the dock is narrower than their contents; the right-click export
// goes to `panel`, where the view is made and stays.
QTableView* listing_view(QAbstractItemModel* model, int stretch_column, QWidget* panel);
// The dim, wrapping line under a listing.
QLabel* listing_hint(const QString& text);
// WHITE for a value that reads as a number; the view's default otherwise.
ColourHook present_hook();
// UP_GREEN at or above zero, DOWN_RED below; the view's default when missing.
ColourHook sign_hook();

}  // namespace functions::company
