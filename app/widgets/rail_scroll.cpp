#include "widgets/rail_scroll.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

RailScroll::RailScroll(bool sideways, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("railScroll"));
    setFrameShape(QFrame::NoFrame);
    // Laid out at the area's width, a rail that does not scroll sideways still shows the bar
    // when its content's minimum is wider than the area: nothing is cut out of reach.
    (void)sideways;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
}

void RailScroll::set_content(QWidget* content)
{
    // Hidden by its panel on purpose (a widget never shown is hidden too, but not on purpose).
    const bool hidden = content->isHidden() && content->testAttribute(Qt::WA_WState_ExplicitShowHide);
    setWidget(content);  // shows the content
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    if (hidden) {
        content->hide();
        hide();
    }
}

QSize RailScroll::sizeHint() const
{
    QWidget* content = widget();
    if (!content) return {0, 0};
    // The content's own hint, unbounded and never cached: the rail follows its figures; a
    // minimum width its panel set on it (a rail of wrapped notes hints narrow) holds too.
    QSize size = content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize());
    if (vertical_bar_) size.rwidth() += verticalScrollBar()->sizeHint().width();
    return size;
}

QSize RailScroll::minimumSizeHint() const { return {0, 0}; }

bool RailScroll::scrolls_vertically() const
{
    QWidget* content = widget();
    return content && content->minimumSizeHint().height() > height();
}

void RailScroll::follow_content()
{
    // Asks for the content's width again, with room for the bar while it shows.
    vertical_bar_ = scrolls_vertically();
    updateGeometry();
}

bool RailScroll::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget()) {
        switch (event->type()) {
        case QEvent::LayoutRequest: follow_content(); break;
        case QEvent::ShowToParent: show(); break;
        case QEvent::HideToParent: hide(); break;
        default: break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void RailScroll::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    if (scrolls_vertically() != vertical_bar_) follow_content();
}

ScrollingRail scrolling_rail(int min_width, int spacing) { return scrolling_rail(min_width, spacing, nullptr); }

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

RailScroll* rail_around(QWidget* content, QWidget* parent)
{
    auto* area = new RailScroll(true, parent);
    area->set_content(content);
    return area;
}
