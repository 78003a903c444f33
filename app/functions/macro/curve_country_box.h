#pragma once
// The country combo of the curve panels (YC, FWCV, GC3D): filled from the server's curve
// countries, refilled whenever the metadata changes, and never starting a load by itself.
#include <QString>

#include "core/json.h"

class QComboBox;
class QLabel;

namespace functions::macro {

// The country a combo shows while the metadata names none.
inline const QString DEFAULT_CURVE_COUNTRY = QStringLiteral("US");

// A new country combo holding the default country.
QComboBox* make_country_box(QWidget* parent = nullptr);
// Refills the combo with the metadata's curve countries (the default country alone while
// there are none), keeping the shown country selected and appending it when the list lacks
// it; runs with the combo's signals blocked, so it starts no load.
void populate_countries(QComboBox* box, const Json* meta);
// Selects `country`, appending it when the combo lacks it, with the combo's signals blocked.
void select_country(QComboBox* box, const QString& country);
// A new choice combo with `items`, `current` selected.
// `parent`: the widget the box is to stay in.
QComboBox* make_choice_box(const QStringList& items, const QString& current, QWidget* parent = nullptr);

}  // namespace functions::macro
