#pragma once

#include "thumbnail_decoder.h"
#include <QFutureWatcher>

#include <QImage>
#include <QQuickPaintedItem>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

// A card's thumbnail: the picture at `path` (the asset store for asset paths, else the file
// system) drawn with rounded corners. The picture is decoded off the event loop at the size the
// item is drawn; the default thumbnail shows while it loads and when it cannot be loaded. Drawn
// with QPainter, so it looks the same on every scene graph backend.
class RoundedPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  // The thread pool the picture is decoded on, which the screen hands down from its state;
  // nothing is decoded without one.
  Q_PROPERTY(QObject* decoding READ decoding WRITE setDecoding NOTIFY decodingChanged)
  // Height over width of the picture shown, so the item can follow the picture's proportions.
  Q_PROPERTY(qreal aspectRatio READ aspectRatio NOTIFY pictureChanged)
  // Whether the picture at `path` itself is shown, rather than the default thumbnail.
  Q_PROPERTY(bool showsOwnPicture READ showsOwnPicture NOTIFY pictureChanged)

 public:
  explicit RoundedPicture(QQuickItem* parent = nullptr);
  ~RoundedPicture() override;

  [[nodiscard]] const QString& path() const { return _path; }
  void setPath(const QString& path);
  [[nodiscard]] qreal radius() const { return _radius; }
  void setRadius(qreal radius);
  [[nodiscard]] QObject* decoding() const { return _decodingThreads; }
  void setDecoding(QObject* decoding);
  [[nodiscard]] qreal aspectRatio() const;
  [[nodiscard]] bool showsOwnPicture() const { return _showsOwn; }
  // The picture drawn now, at the size it was decoded.
  [[nodiscard]] const QImage& picture() const { return _picture.image; }

  void paint(QPainter* painter) override;

 signals:
  void pathChanged();
  void radiusChanged();
  void decodingChanged();
  void pictureChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void show(const DecodedPicture& picture, bool own);
  void decodeAtDrawnWidth();
  void takeDecoded();
  void dropDecoding();
  [[nodiscard]] int drawnPixelWidth() const;

  QString _path;
  qreal _radius = 12;
  QThreadPool* _decodingThreads = nullptr;
  DecodedPicture _picture;
  bool _showsOwn = false;
  int _requestedWidth = 0;  // pixel width of the last decoding asked for, 0 when none
  QFutureWatcher<DecodedPicture> _decoding;
};
