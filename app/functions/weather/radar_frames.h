#pragma once
// What the weather panel accepts of a radar frame list: a frame's address is fetched only
// when it is a path from the root of the terminal server itself (no scheme, no host, no
// "//", no backslash, no ".." step, no control character, neither as written nor once its
// percent escapes are read), and a frame's bytes are decoded only when they are few enough
// and the image they declare is small enough to hold.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace functions::weather {

inline constexpr int MAX_FRAME_URL = 512;
inline constexpr qsizetype MAX_FRAME_BYTES = qsizetype{4} << 20;
inline constexpr int MAX_FRAME_SIDE = 2048;

bool frame_path_allowed(const QString& url);
// The PNG image of the bytes; a null image when they are too many, are not a PNG, declare
// a side above MAX_FRAME_SIDE or do not decode. The size is read from the header before
// any pixel is allocated.
QImage decode_frame(const QByteArray& bytes);

}  // namespace functions::weather
