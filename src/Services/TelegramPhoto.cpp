/*
 * Brings a picture within a byte limit and a limit on its longest side, and builds the
 * multipart/form-data body that carries a picture with its chat and caption. The first job answers
 * from the image header where it can; otherwise it decodes, scales, tries PNG, then JPEG at
 * falling quality. Whatever fails on the way, the caller gets the original bytes back instead of
 * an error. The second job puts the image bytes into the body as they are, and the two share no
 * state.
 */
#include "Services/TelegramBridge.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace korvane {

namespace {

// Quality steps tried in order once PNG is too large; the last one is sent
// whatever its size.
constexpr std::array<int, 4> kJpegQualities = {80, 60, 40, 25};
constexpr int kLastResortJpegQuality = 20;

// Encodes into memory. A quality of -1 leaves the choice to the format's own default, which is how
// PNG is written here; nothing comes back when the writer fails, for instance when Qt has no
// plugin for the format.
std::optional<QByteArray> encoded(const QImage &image, const char *format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        return std::nullopt;
    }
    return bytes;
}

// Rounds halves away from zero; nothing when the size is out of range.
std::optional<int> scaledSide(double scale, int side) {
    // With a scale of 0.1, a side of 3 gives 0.3 and rounds to 0, so there is no usable size. The
    // test is written as a negated >= so that a NaN fails it too.
    const double scaled = std::round(scale * side);
    if (!(scaled >= 1) || scaled > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(scaled);
}

} // namespace

QByteArray TelegramBridge::prepareForUpload(const QByteArray &image, qint64 maxBytes, double maxDimension) {
    QBuffer source;
    source.setData(image);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // The size comes from the header: an image that fits is never decoded.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty()) {
        return image;
    }
    // Either limit alone leads to a redraw. With a maximum of 2000, a 4000 x 1000 image gets scale
    // 0.5 and becomes 2000 x 500; an image that is only too many bytes keeps scale 1 and is merely
    // encoded again.
    const int longest = std::max(size.width(), size.height());
    double scale = 1;
    if (longest > maxDimension) {
        scale = maxDimension / longest;
    } else if (image.size() <= maxBytes) {
        return image;
    }
    const std::optional<int> width = scaledSide(scale, size.width());
    const std::optional<int> height = scaledSide(scale, size.height());
    if (!width || !height) {
        return image;
    }
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        return image;
    }
    const QImage redrawn = decoded.convertToFormat(QImage::Format_RGBA8888)
                               .scaled(*width, *height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (redrawn.isNull()) {
        return image;
    }
    if (const auto png = encoded(redrawn, "png"); png && png->size() <= maxBytes) {
        return *png;
    }
    for (const int quality : kJpegQualities) {
        if (const auto jpeg = encoded(redrawn, "jpeg", quality); jpeg && jpeg->size() <= maxBytes) {
            return *jpeg;
        }
    }
    return encoded(redrawn, "jpeg", kLastResortJpegQuality).value_or(image);
}

// The boundary must not occur inside any part, and the request's Content-Type header has to name
// the same one; neither is checked here. An empty caption is left out as a field.
QByteArray TelegramBridge::multipartPhotoBody(qint64 chatID, const QString &caption, const QByteArray &image,
                                              const QByteArray &boundary) {
    const QByteArray lineEnd = "\r\n";
    QByteArray body;
    const auto field = [&](const QByteArray &name, const QByteArray &value) {
        body += "--" + boundary + lineEnd;
        body += "Content-Disposition: form-data; name=\"" + name + '"' + lineEnd;
        body += lineEnd;
        body += value + lineEnd;
    };
    field("chat_id", QByteArray::number(chatID));
    if (!caption.isEmpty()) {
        field("caption", caption.toUtf8());
    }
    body += "--" + boundary + lineEnd;
    body += "Content-Disposition: form-data; name=\"photo\"; filename=\"screenshot.png\"" + lineEnd;
    body += "Content-Type: image/png" + lineEnd;
    body += lineEnd;
    body += image;
    body += lineEnd + "--" + boundary + "--" + lineEnd;
    return body;
}

} // namespace korvane
