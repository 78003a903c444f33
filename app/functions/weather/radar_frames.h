#pragma once
// What the weather panel accepts of a radar frame: its address only when
// frame_path_allowed (weather_text.h) lets it through, and its bytes decoded only when they
// are few enough and the image they declare is small enough to hold.
#include <QByteArray>
#include <QImage>
#include <QString>

#include "functions/weather/weather_text.h"

namespace functions::weather {

inline constexpr qsizetype MAX_FRAME_BYTES = qsizetype{4} << 20;
inline constexpr int MAX_FRAME_SIDE = 2048;

// The PNG image of the bytes; a null image when they are too many, are not a PNG, declare
// a side above MAX_FRAME_SIDE or do not decode. The size is read from the header before
// any pixel is allocated.
QImage decode_frame(const QByteArray& bytes);

}  // namespace functions::weather
