#pragma once
// Reading a picture from bytes that may come from anywhere (the server, a
// note, a map tile, a background): only PNG, JPEG, GIF, WebP and BMP, told
// by their first bytes and read by that format's handler alone, so that a
// format that can name other files (SVG and the like) is never decoded. Any
// thread.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace core {

// The largest picture kept: enough for the full-window viewer.
inline constexpr QSize kLargestPicture(2560, 2560);

// The formats decoded, by their first bytes.
enum class PictureFormat { png, jpeg, gif, webp, bmp };
std::optional<PictureFormat> pictureFormatOf(const QByteArray& bytes);
// The size its header announces, for one of those formats.
std::optional<QSize> pictureSizeOf(const QByteArray& bytes);
// Reads a picture of one of those formats no larger than bound; a null image
// when it is of another format, cannot be decoded or would need more memory
// than Qt's allocation limit.
QImage decodePicture(const QByteArray& bytes, QSize bound);

}  // namespace core
