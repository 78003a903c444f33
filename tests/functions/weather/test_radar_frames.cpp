// What WETR fetches and decodes of a radar frame list: only paths on the server's own
// address, also once their escapes are read; only bodies under the cap, and only images
// whose declared size is small enough, read before any pixel is allocated.
#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include "functions/weather/radar_frames.h"

using namespace functions::weather;

namespace {

QByteArray png_of(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

class TestRadarFrames : public QObject {
    Q_OBJECT

private slots:
    void frame_paths_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("root path with query") << "/v1/weather/radar/frame?location=oslo&ts=2027-01-06T14:55:00Z" << true;
        QTest::newRow("plain root path") << "/frames/a.png" << true;
        QTest::newRow("absolute http") << "http://elsewhere.example/f.png" << false;
        QTest::newRow("absolute https") << "https://elsewhere.example/f.png" << false;
        QTest::newRow("other scheme") << "file:///etc/passwd" << false;
        QTest::newRow("scheme-relative") << "//elsewhere.example/f.png" << false;
        QTest::newRow("relative") << "frames/a.png" << false;
        QTest::newRow("backslash") << "/\\elsewhere.example/f.png" << false;
        QTest::newRow("dot dot") << "/v1/../admin/users" << false;
        QTest::newRow("escaped dot dot") << "/v1/%2e%2e/admin/users" << false;
        QTest::newRow("escaped backslash") << "/%5celsewhere.example/f.png" << false;
        QTest::newRow("escaped double slash") << "/%2f%2felsewhere.example" << false;
        QTest::newRow("double slash inside") << "/v1//weather" << false;
        QTest::newRow("control character") << "/v1/weather\n/radar" << false;
        QTest::newRow("escaped newline") << "/v1/weather%0a/radar" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("too long") << QStringLiteral("/") + QString(MAX_FRAME_URL, QLatin1Char('a')) << false;
    }
    void frame_paths()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(frame_path_allowed(url), allowed);
    }

    void decoding_has_limits()
    {
        QImage small(40, 30, QImage::Format_RGB32);
        small.fill(Qt::blue);
        const QByteArray good = png_of(small);
        QCOMPARE(decode_frame(good).size(), QSize(40, 30));

        // A header that declares a huge image over a few bytes is refused before decoding.
        QByteArray huge = good;
        qToBigEndian(quint32(60000), huge.data() + 16);
        qToBigEndian(quint32(60000), huge.data() + 20);
        QVERIFY(decode_frame(huge).isNull());

        QVERIFY(decode_frame(QByteArray()).isNull());
        QVERIFY(decode_frame(QByteArray("<html>not an image</html>")).isNull());
        QVERIFY(decode_frame(good.left(good.size() / 2)).isNull());
        // Over the cap: refused whatever it holds.
        QVERIFY(decode_frame(good + QByteArray(MAX_FRAME_BYTES, '\0')).isNull());
        // Another format than PNG is not read as one.
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "BMP");
        QVERIFY(decode_frame(bmp).isNull());
    }
};

QTEST_MAIN(TestRadarFrames)
#include "test_radar_frames.moc"
