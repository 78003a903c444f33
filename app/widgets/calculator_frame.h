#pragma once
// The skeleton of a calculator panel: the toolbar with the title kept whole before the status
// line gives way, "reload" and "reset" buttons, the field grid heading the left column (the
// panel adds its result lines under it), and a scrolling rail of blocks on the right.
//
//   CalculatorFrame calc = begin_calculator(this, {.title = "WACC — Cost of Capital", ...});
//   connect(calc.reset, &QPushButton::clicked, this, [this] { reset(); });
//   calc.column->addWidget(result_label(MISSING_TEXT, TONE_ACCENT, "calcValue"));
//   calc.rail.blocks->addWidget(sources_box);
//   status_ = end_calculator(calc, FOOTNOTE);
#include <QList>
#include <QPushButton>
#include <QString>

#include "widgets/field_grid.h"
#include "widgets/panel_frame.h"
#include "widgets/rail_scroll.h"

class QLabel;
class QVBoxLayout;

struct CalculatorShape {
    QString title;
    QString reset_tip;  // what reset restores
    QList<FieldSpec> fields;
    int fields_per_row = 4;
    int field_width = 120;
    int rail_min_width = 240;
};

// Movable, not copyable, as its PanelFrame.
struct CalculatorFrame {
    PanelFrame frame;
    QPushButton* reload = nullptr;
    QPushButton* reset = nullptr;  // the panel connects it
    FieldGrid* fields = nullptr;
    QWidget* left = nullptr;  // made in the panel: what goes in the column is made in it
    QVBoxLayout* column = nullptr;  // the left column (spacing 8), the fields first
    ScrollingRail rail;
};

// The frame without a panel of its own to reload: its reload button is not connected.
CalculatorFrame begin_calculator_frame(QWidget* panel, const CalculatorShape& shape);
// The frame, its reload button reloading `panel` (anything with a reload()).
template <typename Reloads>
CalculatorFrame begin_calculator(Reloads* panel, const CalculatorShape& shape)
{
    CalculatorFrame calc = begin_calculator_frame(panel, shape);
    QObject::connect(calc.reload, &QPushButton::clicked, panel, [panel] { panel->reload(); });
    return calc;
}
// Whether the rail goes under the left column in a narrow dock: never, or once a whole row of
// the field grid no longer fits beside the rail (the fields then reflow into fewer columns).
enum class RailFold { Never, WhenFieldsCrowd };

// Places the left column as the board (stretch 3) and the rail beside it (stretch 1), closes
// the panel with `footnote` and returns its status line.
ElidedLabel* end_calculator(CalculatorFrame& calc, const QString& footnote, RailFold fold = RailFold::Never);

// A result line: plain text in a tone, wrapping; `name` (the object name the stylesheet sizes
// the headline result by) when given.
QLabel* result_label(const QString& text, const QString& tone, const QString& name = QString());
