#include "rounded_picture.h"

#include "asset_store.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

namespace {
QImage loadPicture(const QString& path) {
  try {
    if (AssetStore::isAssetPath(path))
      return QImage::fromData(AssetStore::readBytes(path));
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
      return QImage::fromData(file.readAll());
  } catch (const std::exception&) {
    // an asset the store does not hold: the default thumbnail stands in
  }
  return {};
}
}  // namespace

RoundedPicture::RoundedPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void RoundedPicture::setPath(const QString& path) {
  if (path == _path)
    return;
  _path = path;
  _picture = loadPicture(path);
  if (_picture.isNull())
    _picture = loadPicture(QString::fromLatin1(AssetStore::defaultThumbnail));
  emit pathChanged();
  emit pictureChanged();
  update();
}

void RoundedPicture::setRadius(qreal radius) {
  if (qFuzzyCompare(radius, _radius))
    return;
  _radius = radius;
  emit radiusChanged();
  update();
}

qreal RoundedPicture::aspectRatio() const {
  return _picture.isNull() || _picture.width() == 0 ? 0 : qreal(_picture.height()) / _picture.width();
}

void RoundedPicture::paint(QPainter* painter) {
  if (_picture.isNull())
    return;
  const QRectF area(0, 0, width(), height());
  QPainterPath corners;
  corners.addRoundedRect(area, _radius, _radius);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setClipPath(corners);
  painter->drawImage(area, _picture);
}
