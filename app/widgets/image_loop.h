#pragma once
// A player for a sequence of finished images (radar maps that carry their own legend and
// time stamp): the frame on screen scaled to the space given, stepped on a timer, with a
// play/pause button and a slider to scrub. It draws nothing over the images and loads
// nothing: its owner decodes them and hands them over.
//
// Each frame stays FRAME_MS on screen and the last one LAST_FRAME_MS before the loop wraps.
// A drag of the slider takes over: playback stays paused until the button is pressed. Only
// the frame on screen is scaled, and only when it is shown or the widget is resized; the
// image label ignores its content's size, so a scroll area around the loop never grows with
// a frame.
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

class ImageLoop : public QWidget {
    Q_OBJECT
public:
    static constexpr int FRAME_MS = 600;
    static constexpr int LAST_FRAME_MS = 1800;
    static constexpr int CONTROLS_MIN_WIDTH = 140;
    static constexpr int BUTTON_WIDTH = 30;
    static inline const QString PLAY_GLYPH = QStringLiteral("▶");
    static inline const QString PAUSE_GLYPH = QStringLiteral("❚❚");

    explicit ImageLoop(QWidget* parent = nullptr);

    // Replaces the sequence (oldest first); empty images are left out. Plays from frame 0 when
    // there is more than one frame and `play` is set, else shows frame 0 paused.
    void set_frames(const QList<QImage>& frames, bool play = true);
    void clear();
    // Shown in the image area only while there is no frame.
    void set_placeholder(const QString& text);

    int frame_count() const { return int(frames_.size()); }
    int current_index() const { return index_; }
    bool is_playing() const;

    void play();
    void pause();
    void set_index(int index);

signals:
    void index_changed(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void tick();
    void show_current();
    int interval_for(int index) const;

    QList<QImage> frames_;
    int index_ = 0;
    QPixmap scaled_;
    QLabel* image_ = nullptr;
    QWidget* controls_ = nullptr;
    QPushButton* button_ = nullptr;
    QSlider* slider_ = nullptr;
    QTimer* timer_ = nullptr;
    bool moving_slider_ = false;
};
