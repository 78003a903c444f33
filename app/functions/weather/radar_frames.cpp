#include "functions/weather/radar_frames.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

namespace functions::weather {
namespace {

bool plain_path(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//"))) return false;
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\')) return false;
    // No ".." anywhere, in the path or its query: no frame address needs one.
    return !path.contains(QLatin1String("..")) && !path.contains(QLatin1String("//"));
}

}  // namespace

bool frame_path_allowed(const QString& url)
{
    if (url.isEmpty() || url.size() > MAX_FRAME_URL) return false;
    // A scheme or an authority before the first slash is already refused by the leading "/";
    // escapes are read once and checked again so that "%2e%2e" or "%5c" do not pass.
    if (!plain_path(url)) return false;
    const QString decoded = QUrl::fromPercentEncoding(url.toUtf8());
    return plain_path(decoded);
}

QImage decode_frame(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > MAX_FRAME_BYTES) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MAX_FRAME_SIDE || size.height() > MAX_FRAME_SIDE) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

}  // namespace functions::weather
