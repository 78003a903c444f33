#include "functions/company/flip_body.h"

#include <QBoxLayout>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

namespace functions::company {

FlipBody::FlipBody(QWidget* main, QWidget* rail, QWidget* parent) : QScrollArea(parent), main_(main), rail_(rail)
{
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
    layout_->addWidget(main_, 0, Qt::AlignTop | Qt::AlignLeft);
    layout_->addWidget(rail_, 1, Qt::AlignTop | Qt::AlignLeft);
    setWidget(content);
    // A block that changes its size hint (a board that got its rows) may change the choice.
    main_->installEventFilter(this);
    rail_->installEventFilter(this);
}

void FlipBody::arrange()
{
    const int room = viewport()->width();
    const int side_by_side = main_->sizeHint().width() + SPACING + rail_->sizeHint().width();
    const bool stack = room < side_by_side;
    if (stack == stacked_) return;
    stacked_ = stack;
    layout_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    layout_->setStretchFactor(rail_, stack ? 0 : 1);
}

void FlipBody::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    arrange();
}

bool FlipBody::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == main_ || watched == rail_) && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, [this] { arrange(); });
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace functions::company
