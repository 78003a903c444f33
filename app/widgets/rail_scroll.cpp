#include "widgets/rail_scroll.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

QScrollArea* scrolling_rail(QWidget* rail, int min_width)
{
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("railScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    rail->setObjectName(QStringLiteral("railContent"));
    area->setWidget(rail);
    area->viewport()->setAutoFillBackground(false);
    rail->setAutoFillBackground(false);
    if (min_width > 0) area->setMinimumWidth(min_width + area->verticalScrollBar()->sizeHint().width());
    return area;
}
