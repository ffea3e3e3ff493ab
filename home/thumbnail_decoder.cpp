#include "thumbnail_decoder.h"

#include "asset_store.h"
#include "worker_job.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <memory>

namespace {
// A picture larger than this is not decoded: the full picture is held while it is scaled down, at
// four bytes a pixel, so this bounds that to 128 MiB.
constexpr qint64 maxPixels = 32 * 1024 * 1024;

std::unique_ptr<QIODevice> openPicture(const QString& path) {
  if (AssetStore::isAssetPath(path)) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(AssetStore::readBytes(path));
    buffer->open(QIODevice::ReadOnly);
    return buffer;
  }
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly))
    return nullptr;
  return file;
}

}  // namespace

namespace ThumbnailDecoder {

DecodedPicture decode(const QString& path, int width) {
  try {
    const std::unique_ptr<QIODevice> device = openPicture(path);
    if (!device || width <= 0)
      return {};
    QImageReader reader(device.get());
    const QSize size = reader.size();  // from the picture's header alone
    if (size.isEmpty() || qint64(size.width()) * size.height() > maxPixels)
      return {};
    const int height = qMax(1, qRound(qreal(width) * size.height() / size.width()));
    reader.setScaledSize(QSize(width, height));
    return {reader.read(), qreal(size.height()) / size.width()};
  } catch (const std::exception&) {
    return {};  // an asset the store does not hold
  }
}

QFuture<DecodedPicture> decodeLater(QThreadPool& decoding, const QString& path, int width) {
  return resultLater<DecodedPicture>(
      decoding, [path, width](auto& promise) { promise.addResult(decode(path, width)); });
}

const DecodedPicture& defaultPicture() {
  static const DecodedPicture picture = [] {
    const QImage image =
        QImage::fromData(AssetStore::readBytes(QString::fromLatin1(AssetStore::defaultThumbnail)));
    return DecodedPicture{image, qreal(image.height()) / image.width()};
  }();
  return picture;
}

}  // namespace ThumbnailDecoder
