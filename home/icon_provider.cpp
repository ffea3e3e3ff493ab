#include "icon_provider.h"

#include <QPainter>
#include <QSvgRenderer>
#include <climits>

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage IconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  QSvgRenderer renderer(QStringLiteral(":/qt/qml/Vemradyne/Home/icons/%1.svg").arg(id));
  if (!renderer.isValid())
    return {};
  // As the SVG reader does: its own size unless a size is asked for, one side alone keeping the
  // proportions.
  QSize drawn = renderer.defaultSize();
  if (requestedSize.width() > 0 && requestedSize.height() > 0)
    drawn = requestedSize;
  else if (requestedSize.width() > 0)
    drawn = drawn.scaled(requestedSize.width(), INT_MAX, Qt::KeepAspectRatio);
  else if (requestedSize.height() > 0)
    drawn = drawn.scaled(INT_MAX, requestedSize.height(), Qt::KeepAspectRatio);
  QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  if (size)
    *size = image.size();
  return image;
}
