#pragma once
// The kit's blocks made in place, from the outside in: each block or row is made in `parent`,
// the widget it is to stay in, and `make` makes its widgets in the host it is given. A widget
// that joins another after it was styled (a size hint asked of a loose block styles it) is
// unstyled and styled again with everything inside it; one made where it stays is styled once.
//
//   RailScroll* area = frame.add_rail_area();
//   auto* rail = new QWidget(area->viewport());
//   column->addWidget(block_row(rail, [&](QWidget* row) {
//       return QList<QWidget*>{side_block(title, row, [&](QWidget* host) {
//           return QList<QWidget*>{make_table_view(model, {.parent = host})};
//       })};
//   }));
//   area->set_content(rail);
#include <QList>
#include <QString>

#include <functional>
#include <utility>

#include "widgets/blocks.h"
#include "widgets/rail_scroll.h"

class QVBoxLayout;
class QWidget;

using MakeWidgets = std::function<QList<QWidget*>(QWidget* host)>;
using MakeWidget = std::function<QWidget*(QWidget* box)>;

// side_block made in `parent`: `make` makes the block's widgets in its content host.
SectionBox* side_block(const QString& title, QWidget* parent, const MakeWidgets& make);
// block_row made in `parent`: `make` makes the row's boxes in the row.
QWidget* block_row(QWidget* parent, const MakeWidgets& make);
// A SectionBox made in `parent` whose one content `make` makes in the box (placed with the
// options' alignment).
SectionBox* section_box(const QString& title, QWidget* parent, const MakeWidget& make, const SectionBoxOptions& options = {});
// kv_box and scrolling_rail made in `parent` are in blocks.h and rail_scroll.h.

// The rail's content for an empty rail area (PanelFrame::add_rail_area): a widget in the
// area's viewport, handed over at once, with a column of blocks `spacing` apart and no
// margins. The blocks are to be made in the column's widget (its parentWidget()).
QVBoxLayout* rail_column(RailScroll* area, int spacing = 12);
