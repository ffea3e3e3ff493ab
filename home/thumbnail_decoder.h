#pragma once

#include <QFuture>
#include <QImage>
#include <QString>

class QThreadPool;

// Turns a thumbnail file into the picture a card draws, at the size it is drawn and away from the
// event loop: a large picture takes a good part of a second to decode.
// A decoded thumbnail and the proportions of the picture it was made from, which rounding to
// whole pixels would blur.
struct DecodedPicture {
  QImage image;
  qreal aspectRatio = 0;  // height over width
};

namespace ThumbnailDecoder {

// The picture at `path` (the asset store for asset paths, else the file system) scaled to `width`
// pixels wide, its height in proportion. A null image when it cannot be read, is no picture, or
// is too large to decode in bounded memory. Safe to call from any thread.
[[nodiscard]] DecodedPicture decode(const QString& path, int width);

// decode() on the decoding thread `decoding`. A cancelled request that has not started is dropped.
[[nodiscard]] QFuture<DecodedPicture> decodeLater(QThreadPool& decoding, const QString& path,
                                                  int width);

// The default thumbnail, decoded once and shared by every card that shows it.
[[nodiscard]] const DecodedPicture& defaultPicture();

}  // namespace ThumbnailDecoder
