/*
 * Decodes radar frame bytes step by step, giving up with a null image at the first check that
 * fails.
 */
#include "functions/weather/radar_frames.h"

#include <QBuffer>
#include <QImageReader>

namespace functions::weather {

QImage decode_frame(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > MAX_FRAME_BYTES) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    // An unreadable header gives an invalid size; a side of exactly 2048 still passes.
    if (!size.isValid() || size.width() > MAX_FRAME_SIDE || size.height() > MAX_FRAME_SIDE) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

}  // namespace functions::weather
