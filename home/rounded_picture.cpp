/*
 * Shows a picture that is decoded on a thread pool and painted on an item with rounded corners. A
 * change of path, pool or width leads to decodeAtDrawnWidth(), which starts a decoding when path,
 * pool and width are all there, so QML may set them in any order. The watcher's finished signal
 * brings the result to takeDecoded(), and show() swaps the picture and asks for a repaint.
 */
#include "rounded_picture.h"

#include "asset_store.h"
#include "thumbnail_decoder.h"
#include "worker_job.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <cmath>

RoundedPicture::RoundedPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(&_decoding, &QFutureWatcher<DecodedPicture>::finished, this,
          &RoundedPicture::takeDecoded);
  show(ThumbnailDecoder::defaultPicture(), false);
}

RoundedPicture::~RoundedPicture() { dropDecoding(); }

void RoundedPicture::setPath(const QString& path) {
  if (path == _path)
    return;
  _path = path;
  // Also resets _requestedWidth; without that, a new path at an unchanged width would look already
  // requested and never be decoded.
  dropDecoding();
  show(ThumbnailDecoder::defaultPicture(), false);
  emit pathChanged();
  decodeAtDrawnWidth();
}

void RoundedPicture::setDecoding(QObject* decoding) {
  // An object that is not a QThreadPool becomes null here, which decodeAtDrawnWidth() takes as
  // having no pool.
  auto* threads = qobject_cast<QThreadPool*>(decoding);
  if (threads == _decodingThreads)
    return;
  _decodingThreads = threads;
  emit decodingChanged();
  decodeAtDrawnWidth();
}

void RoundedPicture::setRadius(qreal radius) {
  if (qFuzzyCompare(radius, _radius))
    return;
  _radius = radius;
  emit radiusChanged();
  update();
}

qreal RoundedPicture::aspectRatio() const { return _picture.aspectRatio; }

void RoundedPicture::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.width() != oldGeometry.width())
    decodeAtDrawnWidth();
}

int RoundedPicture::drawnPixelWidth() const {
  const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
  // Rounded up so that the picture is not decoded narrower than it is drawn: a width of 100.5 at
  // ratio 1.5 is 150.75, hence 151 pixels.
  return int(std::ceil(width() * ratio));
}

void RoundedPicture::decodeAtDrawnWidth() {
  const int pixels = drawnPixelWidth();
  // The default thumbnail is already at hand; a picture is decoded once its width is known.
  if (!_decodingThreads || _path.isEmpty() ||
      _path == QLatin1String(AssetStore::defaultThumbnail) || pixels <= 0 ||
      pixels == _requestedWidth)
    return;
  // The picture on screen stays until the new one arrives, so a resize does not flash the default.
  dropDecoding();
  _requestedWidth = pixels;
  _decoding.setFuture(ThumbnailDecoder::decodeLater(*_decodingThreads, _path, pixels));
}

void RoundedPicture::takeDecoded() {
  // An empty QFuture counts as cancelled, so the setFuture({}) calls end here too and takeResult()
  // is not asked for a result that does not exist.
  if (_decoding.isCanceled())
    return;
  const DecodedPicture decoded = takeResult(_decoding.future());
  // _requestedWidth is kept, so a picture that failed is not tried again at the same width.
  _decoding.setFuture({});
  if (decoded.image.isNull())
    show(ThumbnailDecoder::defaultPicture(), false);
  else
    show(decoded, true);
}

void RoundedPicture::dropDecoding() {
  // A request that has not started yet is never decoded; one under way finishes unseen.
  _decoding.cancel();
  _decoding.setFuture({});
  _requestedWidth = 0;
}

void RoundedPicture::show(const DecodedPicture& picture, bool own) {
  _picture = picture;
  _showsOwn = own;
  emit pictureChanged();
  update();
}

void RoundedPicture::paint(QPainter* painter) {
  if (_picture.image.isNull())
    return;
  const QRectF area(0, 0, width(), height());
  QPainterPath corners;
  corners.addRoundedRect(area, _radius, _radius);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setClipPath(corners);
  painter->drawImage(area, _picture.image);
}
