#include "widgets/rail_scroll.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

ScrollingRail scrolling_rail(int min_width, int spacing)
{
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("railScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    auto* rail = new QWidget;
    rail->setObjectName(QStringLiteral("railContent"));
    auto* blocks = new QVBoxLayout(rail);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(spacing);
    area->setWidget(rail);
    area->viewport()->setAutoFillBackground(false);
    rail->setAutoFillBackground(false);
    if (min_width > 0) area->setMinimumWidth(min_width + area->verticalScrollBar()->sizeHint().width());
    return {area, blocks};
}
