/*
 * Builds blocks, rows and boxes from the outside in: the container is created in its parent first,
 * then the callback creates the contents with that container as host, and the results are added in
 * list order.
 */
#include "widgets/in_place.h"

#include <QVBoxLayout>
#include <QWidget>

SectionBox* side_block(const QString& title, QWidget* parent, const MakeWidgets& make)
{
    SectionBox* box = side_block_in(title, parent);
    for (QWidget* widget : make(side_host(box))) add_to_side_block(box, widget);
    return box;
}

QWidget* block_row(QWidget* parent, const MakeWidgets& make)
{
    QWidget* row = block_row_in(parent);
    for (QWidget* box : make(row)) add_to_block_row(row, box);
    return row;
}

SectionBox* section_box(const QString& title, QWidget* parent, const MakeWidget& make, const SectionBoxOptions& options)
{
    auto* box = new SectionBox(title, nullptr, parent, options);
    box->set_content(make(box), options.align_left);
    return box;
}


QVBoxLayout* rail_column(RailScroll* area, int spacing)
{
    auto* rail = new QWidget(area->viewport());
    // The rail is handed over while still empty, so blocks added later are created in their final
    // place.
    area->set_content(rail);
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}
