// The image loop: each frame's time on screen (the last one three times as long), wrapping,
// a single frame as a still, scrubbing as a take-over, the clamped index, the placeholder
// that never covers a frame, and empty images left out. The loop's timer is stepped by hand,
// so nothing here waits on the clock.
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "widgets/image_loop.h"

namespace {

// Solid images whose red channel steps by 20 a frame, so neighbours differ: frame 0 has red 0,
// frame 11 has 220. A count of 0 gives an empty list.
QList<QImage> frames(int count, QSize size = {60, 40})
{
    QList<QImage> out;
    for (int i = 0; i < count; ++i) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(i * 20 % 256, 80, 120));
        out << img;
    }
    return out;
}

// Found by type alone, at any depth, so a second QTimer under the loop would make it unclear which
// one the tests step.
QTimer* timer_of(ImageLoop& loop) { return loop.findChild<QTimer*>(); }
// timeout is a private signal that outside code cannot emit, so it is invoked by name; the
// connected slots run before the call returns. A failed QVERIFY returns from this helper only, not
// from the test that called it.
void tick(ImageLoop& loop) { QVERIFY(QMetaObject::invokeMethod(timer_of(loop), "timeout")); }
QString glyph(ImageLoop& loop) { return loop.findChild<QPushButton*>(QStringLiteral("image_loop_button"))->text(); }

}  // namespace

// Every test builds its own loop and reaches the inner widgets by object name, so renaming
// image_loop_button, _slider, _image or _controls breaks these lookups.
class TestImageLoop : public QObject {
    Q_OBJECT

private slots:
    void twelve_frames_wrap_with_a_long_last_frame()
    {
        ImageLoop loop;
        loop.resize(300, 240);
        QSignalSpy shown(&loop, &ImageLoop::index_changed);
        loop.set_frames(frames(12));
        QVERIFY(loop.is_playing());
        QCOMPARE(loop.current_index(), 0);
        QCOMPARE(timer_of(loop)->interval(), ImageLoop::FRAME_MS);
        QCOMPARE(glyph(loop), ImageLoop::PAUSE_GLYPH);
        for (int i = 1; i <= 11; ++i) {
            tick(loop);
            QCOMPARE(loop.current_index(), i);
            QCOMPARE(timer_of(loop)->interval(), i == 11 ? ImageLoop::LAST_FRAME_MS : ImageLoop::FRAME_MS);
        }
        tick(loop);
        QCOMPARE(loop.current_index(), 0);
        QCOMPARE(timer_of(loop)->interval(), ImageLoop::FRAME_MS);
        // Eleven steps and the wrap make 12. The spy was attached before set_frames, so showing
        // frame 0 at the start adds no signal of its own.
        QCOMPARE(shown.size(), 12);
        // Play on the last frame starts with its long stay.
        loop.pause();
        // The wrap left the interval at FRAME_MS, so the long stay checked below has to be set
        // anew by set_index or play.
        loop.set_index(11);
        loop.play();
        QCOMPARE(timer_of(loop)->interval(), ImageLoop::LAST_FRAME_MS);
    }

    void one_frame_is_a_still()
    {
        ImageLoop loop;
        loop.resize(300, 240);
        // A child of a hidden window is never visible, so without show() the check on the controls
        // would pass whatever the loop did.
        loop.show();
        loop.set_frames(frames(1));
        QVERIFY(!loop.is_playing());
        QVERIFY(!loop.findChild<QWidget*>(QStringLiteral("image_loop_controls"))->isVisible());
        loop.play();
        QVERIFY(!loop.is_playing());
        QVERIFY(!loop.findChild<QLabel*>(QStringLiteral("image_loop_image"))->pixmap().isNull());
    }

    void paused_start_and_the_button()
    {
        ImageLoop loop;
        loop.set_frames(frames(2), false);
        QVERIFY(!loop.is_playing());
        QCOMPARE(loop.current_index(), 0);
        QCOMPARE(glyph(loop), ImageLoop::PLAY_GLYPH);
        // click() emits clicked at once, even on a window that was never shown. The glyph names
        // what a click will do, not the present state: the play glyph while paused.
        loop.findChild<QPushButton*>(QStringLiteral("image_loop_button"))->click();
        QVERIFY(loop.is_playing());
        loop.findChild<QPushButton*>(QStringLiteral("image_loop_button"))->click();
        QVERIFY(!loop.is_playing());
    }

    void index_is_clamped_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("sent");  // -1: nothing sent
        QTest::newRow("past the end") << 12 << 99 << 11;
        // -3 is clamped to 0, where the loop already stands, and one signal is still expected:
        // set_index reports its result even when the index does not change.
        QTest::newRow("below zero") << 12 << -3 << 0;
        QTest::newRow("in range") << 12 << 4 << 4;
        QTest::newRow("empty loop") << 0 << 3 << -1;
    }
    void index_is_clamped()
    {
        QFETCH(int, count);
        QFETCH(int, asked);
        QFETCH(int, sent);
        ImageLoop loop;
        loop.set_frames(frames(count));
        // Attached after set_frames, so only what set_index sends is counted.
        QSignalSpy shown(&loop, &ImageLoop::index_changed);
        loop.set_index(asked);
        // With no signal recorded, first() below would read from an empty list, so the empty loop
        // stops here.
        if (sent < 0) {
            QCOMPARE(shown.size(), 0);
            return;
        }
        // Exactly one: moving the slider along with the index must not come back as a second
        // change.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().first().toInt(), sent);
        QCOMPARE(loop.findChild<QSlider*>(QStringLiteral("image_loop_slider"))->value(), sent);
    }

    void a_scrub_takes_over()
    {
        ImageLoop loop;
        loop.set_frames(frames(12));
        QVERIFY(loop.is_playing());
        // setValue emits valueChanged just as a drag does, but only for a new value; 7 differs
        // from the starting 0.
        loop.findChild<QSlider*>(QStringLiteral("image_loop_slider"))->setValue(7);
        QCOMPARE(loop.current_index(), 7);
        QVERIFY(!loop.is_playing());
        QCOMPARE(glyph(loop), ImageLoop::PLAY_GLYPH);
    }

    void placeholder_never_covers_a_frame()
    {
        ImageLoop loop;
        loop.resize(300, 240);
        auto* image = loop.findChild<QLabel*>(QStringLiteral("image_loop_image"));
        loop.set_frames(frames(3));
        loop.set_placeholder(QStringLiteral("radar unavailable"));
        QCOMPARE(image->text(), QString());
        QVERIFY(!image->pixmap().isNull());
        loop.clear();
        QVERIFY(image->pixmap().isNull());
        // The text offered while frames were up was dropped, not kept for later, so clearing
        // leaves the label blank until set_placeholder is called again.
        QCOMPARE(image->text(), QString());
        loop.set_placeholder(QStringLiteral("radar unavailable"));
        QCOMPARE(image->text(), QStringLiteral("radar unavailable"));
    }

    void empty_images_are_left_out()
    {
        ImageLoop loop;
        QList<QImage> list = frames(3);
        // The list becomes frame, null, frame, frame, null: five entries, three kept, and a slider
        // running from 0 to 2.
        list.insert(1, QImage());
        list.append(QImage());
        loop.set_frames(list);
        QCOMPARE(loop.frame_count(), 3);
        QCOMPARE(loop.findChild<QSlider*>(QStringLiteral("image_loop_slider"))->maximum(), 2);
    }

    void only_the_shown_frame_is_scaled_to_fit()
    {
        ImageLoop loop;
        loop.resize(400, 330);
        loop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&loop));
        // Square frames larger than the 400 x 330 window force a reduction, and equal sides
        // afterwards show that the shape was kept. The wait above gives the label its laid-out
        // size first.
        loop.set_frames(frames(4, {600, 600}), false);
        auto* image = loop.findChild<QLabel*>(QStringLiteral("image_loop_image"));
        const QSize shown = image->pixmap().size();
        QVERIFY(shown.width() <= image->width() && shown.height() <= image->height());
        QCOMPARE(shown.width(), shown.height());  // the aspect ratio kept
        // The controls line up under the picture, never narrower than they need.
        QCOMPARE(loop.findChild<QWidget*>(QStringLiteral("image_loop_controls"))->maximumWidth(),
                 std::max(shown.width(), ImageLoop::CONTROLS_MIN_WIDTH));
    }
};

QTEST_MAIN(TestImageLoop)
#include "test_image_loop.moc"
