/*
 * Shows a list of images one at a time, stepped by a timer or by the slider. Timer ticks and
 * slider moves both end in set_index, which stores the index, moves the slider, redraws and emits
 * index_changed. The moving_slider_ flag marks slider changes made by the code, so that only the
 * others pause playback.
 */
#include "widgets/image_loop.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "widgets/look.h"

ImageLoop::ImageLoop(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    image_ = new QLabel;
    image_->setObjectName(QStringLiteral("image_loop_image"));
    image_->setAlignment(Qt::AlignCenter);
    image_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    image_->setMinimumSize(1, 1);
    set_tone(image_, TONE_CAPTION);
    column->addWidget(image_, 1);

    controls_ = new QWidget;
    controls_->setObjectName(QStringLiteral("image_loop_controls"));
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    button_ = new QPushButton(PAUSE_GLYPH);
    button_->setObjectName(QStringLiteral("image_loop_button"));
    button_->setFixedWidth(BUTTON_WIDTH);
    button_->setFocusPolicy(Qt::NoFocus);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(QStringLiteral("image_loop_slider"));
    slider_->setRange(0, 0);
    row->addWidget(button_);
    row->addWidget(slider_, 1);
    controls_->setMinimumWidth(CONTROLS_MIN_WIDTH);
    column->addWidget(controls_, 0, Qt::AlignHCenter);

    timer_ = new QTimer(this);
    timer_->setInterval(FRAME_MS);
    connect(timer_, &QTimer::timeout, this, &ImageLoop::tick);
    connect(button_, &QPushButton::clicked, this, [this] { is_playing() ? pause() : play(); });
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (moving_slider_) return;
        pause();
        set_index(value);
    });
}

bool ImageLoop::is_playing() const { return timer_->isActive(); }

int ImageLoop::interval_for(int index) const
{
    // With four frames, indexes 0 to 2 get 600 ms and index 3 gets 1800 ms.
    return index == frame_count() - 1 ? LAST_FRAME_MS : FRAME_MS;
}

void ImageLoop::set_frames(const QList<QImage>& frames, bool play_now)
{
    frames_.clear();
    // Null images are dropped before anything is counted, so indexes and the slider range refer to
    // the kept frames, not to positions in the caller's list.
    for (const QImage& f : frames)
        if (!f.isNull()) frames_.append(f);
    index_ = 0;
    // setRange and setValue can emit valueChanged at once; unguarded, that would run set_index and
    // emit index_changed halfway through the reset.
    moving_slider_ = true;
    slider_->setRange(0, std::max(0, frame_count() - 1));
    slider_->setValue(0);
    moving_slider_ = false;
    controls_->setVisible(frame_count() > 1);
    show_current();
    if (frame_count() > 1 && play_now)
        play();
    else
        pause();
}

void ImageLoop::clear()
{
    set_frames({});
    image_->setText(QString());
}

void ImageLoop::set_placeholder(const QString& text)
{
    // show_current clears the label's text when there are no frames, so a placeholder has to be
    // set after set_frames or clear, not before.
    if (frames_.isEmpty()) image_->setText(text);
}

void ImageLoop::play()
{
    if (frame_count() < 2) return;
    // Starting an active timer restarts it, so the current frame gets its whole interval again.
    timer_->start(interval_for(index_));
    button_->setText(PAUSE_GLYPH);
}

void ImageLoop::pause()
{
    timer_->stop();
    button_->setText(PLAY_GLYPH);
}

void ImageLoop::set_index(int index)
{
    if (frames_.isEmpty()) return;
    index_ = std::clamp(index, 0, frame_count() - 1);
    moving_slider_ = true;
    slider_->setValue(index_);
    moving_slider_ = false;
    show_current();
    emit index_changed(index_);
}

void ImageLoop::tick()
{
    if (frames_.isEmpty()) return;
    set_index((index_ + 1) % frame_count());
    // The interval is chosen after the index has moved, so it belongs to the frame now showing. If
    // an index_changed listener paused playback, setInterval leaves the timer stopped.
    timer_->setInterval(interval_for(index_));
}

void ImageLoop::show_current()
{
    if (frames_.isEmpty()) {
        image_->clear();
        scaled_ = QPixmap();
        return;
    }
    QSize target = image_->size();
    // A label with no area yet borrows the whole widget's size, and expandedTo keeps the target at
    // least 1 by 1.
    if (target.width() < 1 || target.height() < 1) target = size();
    const QImage frame = frames_.at(index_).scaled(target.expandedTo({1, 1}), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled_ = QPixmap::fromImage(frame);
    image_->setPixmap(scaled_);
    // The controls grow no wider than the scaled picture, but may always reach their minimum
    // width.
    controls_->setMaximumWidth(std::max(scaled_.width(), CONTROLS_MIN_WIDTH));
}

void ImageLoop::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    show_current();
}
