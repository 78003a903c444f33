#include "widgets/calculator_frame.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widgets/look.h"

CalculatorFrame begin_calculator_frame(QWidget* panel, const CalculatorShape& shape)
{
    CalculatorFrame calc;
    calc.frame = begin_panel(panel, shape.title);
    // The status line gives way first: the title always shows whole.
    calc.frame.title->ensurePolished();
    calc.frame.title->setMinimumWidth(calc.frame.title->sizeHint().width());
    calc.reload = reload_button();
    calc.reset = new QPushButton(QStringLiteral("reset"));
    calc.reset->setObjectName(QStringLiteral("reset_button"));
    calc.reset->setToolTip(shape.reset_tip);
    calc.frame.toolbar->addWidget(calc.reload);
    calc.frame.toolbar->addWidget(calc.reset);

    // The column is made in the panel, where it stays, so that what the panel makes in it is
    // styled once (a styled widget moved to another parent is styled again with everything
    // inside it).
    calc.left = new QWidget(panel);
    calc.column = new QVBoxLayout(calc.left);
    calc.column->setContentsMargins(0, 0, 0, 0);
    calc.column->setSpacing(8);
    calc.fields = new FieldGrid(shape.fields, shape.fields_per_row, shape.field_width, calc.left);
    calc.fields->setObjectName(QStringLiteral("fields"));
    calc.column->addWidget(calc.fields);
    calc.rail = scrolling_rail(shape.rail_min_width);
    return calc;
}

ElidedLabel* end_calculator(CalculatorFrame& calc, const QString& footnote, RailFold fold)
{
    calc.frame.add_board(calc.left, 3);
    calc.frame.add_side(calc.rail.area, 1);
    // Folded, the results keep their height (stretch 0) and the rail takes the rest.
    if (fold == RailFold::WhenFieldsCrowd)
        calc.frame.fold_below(calc.fields->sizeHint().width() + calc.frame.body()->spacing() + calc.rail.area->minimumWidth(),
                              {0, 1});
    return end_panel(calc.frame, footnote);
}

QLabel* result_label(const QString& text, const QString& tone, const QString& name)
{
    auto* label = new QLabel(text);
    set_tone(label, tone);
    if (!name.isEmpty()) label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
