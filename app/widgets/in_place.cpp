#include "widgets/in_place.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

SectionBox* side_block(const QString& title, QWidget* parent, const MakeWidgets& make)
{
    auto* box = new SectionBox(title, nullptr, parent);
    auto* host = new QWidget(box);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (QWidget* widget : make(host)) layout->addWidget(widget, 0, Qt::AlignLeft);
    layout->addStretch(1);
    box->set_content(host);
    return box;
}

QWidget* block_row(QWidget* parent, const MakeWidgets& make)
{
    auto* row = new QWidget(parent);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    for (QWidget* box : make(row)) layout->addWidget(box, 0);
    layout->addStretch(1);
    return row;
}

SectionBox* section_box(const QString& title, QWidget* parent, const MakeWidget& make, const SectionBoxOptions& options)
{
    auto* box = new SectionBox(title, nullptr, parent, options);
    box->set_content(make(box), options.align_left);
    return box;
}

std::pair<SectionBox*, KvPairs> kv_box(const QString& title, int rows, QWidget* parent)
{
    auto* box = new SectionBox(title, nullptr, parent);
    auto* host = new QWidget(box);
    auto [grid, pairs] = kv_grid(rows, host);
    grid->setContentsMargins(0, 0, 0, 0);
    host->setLayout(grid);
    box->set_content(host);
    return {box, pairs};
}

ScrollingRail scrolling_rail(int min_width, int spacing, QWidget* parent)
{
    auto* area = new RailScroll(false, parent);
    auto* rail = new QWidget(area->viewport());
    rail->setObjectName(QStringLiteral("railContent"));
    auto* blocks = new QVBoxLayout(rail);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(spacing);
    area->set_content(rail);
    if (min_width > 0) area->setMinimumWidth(min_width + area->verticalScrollBar()->sizeHint().width());
    return {area, blocks};
}
