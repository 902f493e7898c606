/*
 * Tells a picture's format from its leading bytes, then lets one named Qt handler report the size
 * or decode the pixels. Both entry points go through pictureFormatOf first, so unrecognised bytes
 * return before a reader exists.
 */
#include "core/picture_decoding.h"

#include <QBuffer>
#include <QImageReader>

namespace core {

std::optional<PictureFormat> pictureFormatOf(const QByteArray& bytes) {
  if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))) return PictureFormat::png;
  if (bytes.startsWith(QByteArrayLiteral("\xff\xd8\xff"))) return PictureFormat::jpeg;
  if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return PictureFormat::gif;
  // Bytes 4 to 7 of a RIFF header hold a length, so the form name is compared at offset 8.
  if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
    return PictureFormat::webp;
  if (bytes.startsWith("BM")) return PictureFormat::bmp;
  return std::nullopt;
}

namespace {

// A reader that uses only the handler of the format the bytes begin with: Qt
// would otherwise ask every installed plugin whether it can read them.
void readOnlyAs(QImageReader& reader, PictureFormat format) {
  // Indexed by the enum value, so the order must follow PictureFormat.
  static constexpr const char* kNames[] = {"png", "jpeg", "gif", "webp", "bmp"};
  reader.setFormat(kNames[int(format)]);
  reader.setAutoDetectImageFormat(false);
}

}  // namespace

std::optional<QSize> pictureSizeOf(const QByteArray& bytes) {
  const std::optional<PictureFormat> format = pictureFormatOf(bytes);
  if (!format) return std::nullopt;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  readOnlyAs(reader, *format);
  const QSize size = reader.size();
  if (!size.isValid()) return std::nullopt;
  return size;
}

QImage decodePicture(const QByteArray& bytes, QSize bound) {
  const std::optional<PictureFormat> format = pictureFormatOf(bytes);
  if (!format) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  readOnlyAs(reader, *format);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid()) {
    // Refuse by the header before anything is allocated.
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    // Four bytes a pixel, in 64 bits: 10000 x 10000 needs 400,000,000 bytes and is refused under a
    // limit of 256. A limit of 0 turns the check off.
    if (limitBytes > 0 && qint64(size.width()) * size.height() * 4 > limitBytes) return {};
    if (size.width() > bound.width() || size.height() > bound.height()) {
      reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio));
    }
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  // An orientation applied by read() can swap the sides after scaling: for a bound of 100 x 50, a
  // result of 50 x 100 becomes 25 x 50 here.
  if (image.width() > bound.width() || image.height() > bound.height()) {
    image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace core
