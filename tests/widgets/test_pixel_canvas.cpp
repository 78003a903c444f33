// Column spans blended straight into an image must look like the same spans filled through
// the painter, stay inside the painter's clip and follow its shift, and the direct path
// must be refused wherever it would draw something else.
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

#include <functional>
#include <vector>

#include "widgets/plot/pixel_canvas.h"

namespace {

struct Span {
    int x, y0, y1;
    double coverage;
};

const QColor BG(30, 30, 30);

// Paints `spans` in `colour` through a ColumnSink onto an image of `format`, under `setup`.
QImage paint(QImage::Format format, const QColor& colour, const std::vector<Span>& spans,
             const std::function<void(QPainter&)>& setup = {}) {
    QImage img(60, 40, format);
    img.fill(BG);
    QPainter p(&img);
    if (setup)
        setup(p);
    plot::ColumnSink sink(&p, colour);
    for (const Span& s : spans)
        sink.span(s.x, s.y0, s.y1, s.coverage);
    sink.finish();
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

int max_channel_diff(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

}  // namespace

class TestPixelCanvas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void direct_matches_painter_data();
    void direct_matches_painter();
    void clip_and_shift();
    void refused_where_it_would_differ();
};

void TestPixelCanvas::direct_matches_painter_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("coverage");
    QTest::newRow("opaque, full") << QColor(255, 176, 0) << 1.0;
    QTest::newRow("opaque, partial") << QColor(255, 176, 0) << 0.4;
    QTest::newRow("translucent, full") << QColor(0, 200, 120, 140) << 1.0;
    QTest::newRow("translucent, partial") << QColor(0, 200, 120, 140) << 0.7;
    QTest::newRow("white, faint") << QColor(Qt::white) << 0.1;
}

void TestPixelCanvas::direct_matches_painter() {
    QFETCH(QColor, colour);
    QFETCH(double, coverage);
    // Overlapping spans, one-pixel ones beside each other (merged in the painter path), spans
    // leaving the image: the direct path and the painter path agree within the painter
    // path's coverage steps (eighths).
    const std::vector<Span> spans = {{3, 5, 30, coverage}, {4, 10, 12, coverage}, {5, 7, 7, coverage},
                                     {6, 7, 7, coverage},  {7, -5, 50, coverage}, {59, 0, 39, coverage},
                                     {8, 20, 25, 1.0},     {8, 22, 28, coverage}};
    const QImage direct = paint(QImage::Format_ARGB32_Premultiplied, colour, spans);
    const QImage through_painter = paint(QImage::Format_ARGB32, colour, spans);  // not a direct format
    QVERIFY(direct != paint(QImage::Format_ARGB32_Premultiplied, colour, {}));   // it drew something
    QVERIFY2(max_channel_diff(direct, through_painter) <= 255 / 16 + 2,
             qPrintable(QString::number(max_channel_diff(direct, through_painter))));
    // Opaque image formats take the direct path too.
    QVERIFY(max_channel_diff(direct, paint(QImage::Format_RGB32, colour, spans)) <= 1);
}

void TestPixelCanvas::clip_and_shift() {
    // Shifted by (10, 5) and clipped to a 20 × 10 rectangle: only that rectangle, moved by
    // the shift, changes, in both paths alike; at twice the scale, twice the rectangle.
    const std::vector<Span> spans = [] {
        std::vector<Span> s;
        for (int x = -5; x < 60; ++x)
            s.push_back({x, -5, 45, 1.0});
        return s;
    }();
    auto setup = [](QPainter& p) {
        p.translate(10, 5);
        p.setClipRect(QRect(5, 5, 20, 10));
    };
    auto scaled = [](QPainter& p) {
        p.scale(2, 2);
        p.translate(5, 2);
        p.setClipRect(QRect(0, 0, 10, 5));
    };
    struct Case {
        QImage::Format format;
        std::function<void(QPainter&)> setup;
        QRect painted;
    };
    for (const Case& c : {Case{QImage::Format_ARGB32_Premultiplied, setup, QRect(15, 10, 20, 10)},
                          Case{QImage::Format_ARGB32, setup, QRect(15, 10, 20, 10)},
                          Case{QImage::Format_ARGB32_Premultiplied, scaled, QRect(10, 4, 20, 10)},
                          Case{QImage::Format_ARGB32, scaled, QRect(10, 4, 20, 10)}}) {
        const QImage img = paint(c.format, Qt::red, spans, c.setup);
        const QRect& painted = c.painted;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                QCOMPARE(QColor(img.pixel(x, y)), painted.contains(x, y) ? QColor(Qt::red) : BG);
    }
}

void TestPixelCanvas::refused_where_it_would_differ() {
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    struct Case {
        const char* name;
        std::function<void(QPainter&)> setup;
        bool direct;
    };
    const std::vector<Case> cases = {
        {"plain", [](QPainter&) {}, true},
        {"whole-pixel shift", [](QPainter& p) { p.translate(3, 4); }, true},
        {"half-pixel shift", [](QPainter& p) { p.translate(0.5, 0.5); }, false},
        {"whole-number scale (high-density screens)", [](QPainter& p) { p.scale(2, 2); }, true},
        {"fractional scale", [](QPainter& p) { p.scale(1.5, 1.5); }, false},
        {"unequal scale", [](QPainter& p) { p.scale(2, 1); }, false},
        {"rotated", [](QPainter& p) { p.rotate(90); }, false},
        {"other composition", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }, false},
        {"translucent painter", [](QPainter& p) { p.setOpacity(0.5); }, false},
        {"clip of two rectangles",
         [](QPainter& p) { p.setClipRegion(QRegion(0, 0, 5, 5) + QRegion(10, 10, 5, 5)); }, false},
    };
    for (const Case& c : cases) {
        QPainter p(&img);
        c.setup(p);
        QVERIFY2(plot::PixelCanvas::of(&p).has_value() == c.direct, c.name);
    }
    for (QImage::Format f : {QImage::Format_RGB16, QImage::Format_ARGB32, QImage::Format_Grayscale8}) {
        QImage other(20, 20, f);
        QPainter p(&other);
        QVERIFY(!plot::PixelCanvas::of(&p));
    }
    QPixmap pixmap(20, 20);
    QPainter on_pixmap(&pixmap);
    QVERIFY(!plot::PixelCanvas::of(&on_pixmap));
}

QTEST_MAIN(TestPixelCanvas)
#include "test_pixel_canvas.moc"
