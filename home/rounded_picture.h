#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A card's thumbnail: the picture at `path` (the asset store for asset paths, else the file
// system) drawn with rounded corners, or the default thumbnail when it cannot be loaded. Drawn with
// QPainter, so it looks the same on every scene graph backend.
class RoundedPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  // Height over width of the picture shown, so the item can follow the picture's proportions.
  Q_PROPERTY(qreal aspectRatio READ aspectRatio NOTIFY pictureChanged)

 public:
  explicit RoundedPicture(QQuickItem* parent = nullptr);

  [[nodiscard]] const QString& path() const { return _path; }
  void setPath(const QString& path);
  [[nodiscard]] qreal radius() const { return _radius; }
  void setRadius(qreal radius);
  [[nodiscard]] qreal aspectRatio() const;

  void paint(QPainter* painter) override;

 signals:
  void pathChanged();
  void radiusChanged();
  void pictureChanged();

 private:
  QString _path;
  qreal _radius = 12;
  QImage _picture;
};
