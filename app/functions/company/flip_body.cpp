#include "functions/company/flip_body.h"

#include <QBoxLayout>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace functions::company {

FlipBody::FlipBody(QWidget* main, QWidget* rail, bool fills_height, QWidget* parent) : FlipBody(fills_height, parent)
{
    set_blocks(main, rail);
}

FlipBody::FlipBody(bool fills_height, QWidget* parent) : QScrollArea(parent), fills_height_(fills_height)
{
    setObjectName(QStringLiteral("flipScroll"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("flipBody"));
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, content);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(SPACING);
    setWidget(content);
    content->installEventFilter(this);
}

void FlipBody::set_blocks(QWidget* main, QWidget* rail)
{
    if (main_ || !main || !rail) return;
    main_ = main;
    rail_ = rail;
    // A main block that fills the height takes the spare; any other stays at the top, and
    // the trailing stretch takes what is left under a stacked rail.
    if (fills_height_) main_->setSizePolicy(main_->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // The rail never gets less height than its blocks need: the body scrolls instead.
    rail_->setSizePolicy(rail_->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    layout_->addWidget(main_, 0, fills_height_ ? Qt::AlignLeft : Qt::AlignTop | Qt::AlignLeft);
    layout_->addWidget(rail_, 1, Qt::AlignTop | Qt::AlignLeft);
    layout_->addStretch(0);
    // A block that changes its size hint (a board that got its rows) may change the choice.
    main_->installEventFilter(this);
    rail_->installEventFilter(this);
}

void FlipBody::arrange()
{
    if (!main_) return;
    // Wrapped notes make the rail's height depend on its width; the scroll area would
    // otherwise squeeze its lines together rather than scroll.
    const int rail_width = std::max(rail_->minimumWidth(), rail_->sizeHint().width());
    const int rail_height = rail_->hasHeightForWidth() ? rail_->heightForWidth(rail_width) : rail_->sizeHint().height();
    if (rail_height > 0 && rail_->minimumHeight() != rail_height) rail_->setMinimumHeight(rail_height);
    const int room = viewport()->width();
    // A hugged board pins its width without saying so in its hint.
    const int main_width = std::max(main_->minimumWidth(), main_->sizeHint().width());
    const int side_by_side = main_width + SPACING + rail_width;
    const bool stack = room < side_by_side;
    if (stack == stacked_) return;
    stacked_ = stack;
    layout_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Side by side the rail takes the spare width; stacked, the spare height goes to a main
    // block that fills it, else under the rail.
    layout_->setStretch(0, stack && fills_height_ ? 1 : 0);
    layout_->setStretch(1, stack ? 0 : 1);
    layout_->setStretch(2, stack && !fills_height_ ? 1 : 0);
}

void FlipBody::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    arrange();
}

bool FlipBody::eventFilter(QObject* watched, QEvent* event)
{
    // A block whose hint changed (a board hugged to its rows) asks its parent, the content,
    // for a layout; so do the blocks' own layouts.
    if (main_ && (watched == main_ || watched == rail_ || watched == widget()) && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, [this] { arrange(); });
    return QScrollArea::eventFilter(watched, event);
}

SidewaysHost::SidewaysHost(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("flipScroll"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
}

void SidewaysHost::set_board(QWidget* board)
{
    if (board_ || !board) return;
    board_ = board;
    setWidget(board_);
    board_->installEventFilter(this);
    viewport()->installEventFilter(this);
    follow();
}

QSize SidewaysHost::sizeHint() const
{
    if (!board_) return QScrollArea::sizeHint();
    return {board_->width() + 2 * frameWidth(), height()};
}

QSize SidewaysHost::minimumSizeHint() const { return {80, height()}; }

void SidewaysHost::follow()
{
    if (!board_) return;
    // The board is as tall as its rows want (a fitted board's hint) at its hugged width.
    const QSize want(std::max(board_->minimumWidth(), board_->sizeHint().width()), board_->sizeHint().height());
    if (board_->size() != want) board_->resize(want);
    const bool bar = board_->width() > viewport()->width() && width() > 0;
    const int h = board_->height() + (bar ? horizontalScrollBar()->sizeHint().height() : 0);
    if (h != height() || minimumHeight() != h) setFixedHeight(h);
    updateGeometry();
}

bool SidewaysHost::eventFilter(QObject* watched, QEvent* event)
{
    // A board whose hint changed (rows arrived) asks its parent, the viewport, for a layout.
    if ((watched == board_ && event->type() == QEvent::Resize) ||
        (watched == viewport() && event->type() == QEvent::LayoutRequest))
        QTimer::singleShot(0, this, [this] { follow(); });
    return QScrollArea::eventFilter(watched, event);
}

void SidewaysHost::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    follow();
}

}  // namespace functions::company
