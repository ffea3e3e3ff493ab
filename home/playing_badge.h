#pragma once

#include <QMovie>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The playing badge: the animated heart filling a circle, with a thin dark outline and a small
// soft shadow below it. The item's size includes room for the shadow around the circle.
class PlayingBadge : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(qreal diameter READ diameter WRITE setDiameter NOTIFY diameterChanged)
  // Room around the circle for the shadow, so the circle itself can be placed exactly.
  Q_PROPERTY(qreal shadowMargin READ shadowMargin CONSTANT)

 public:
  explicit PlayingBadge(QQuickItem* parent = nullptr);

  [[nodiscard]] qreal diameter() const { return _diameter; }
  void setDiameter(qreal diameter);
  [[nodiscard]] static qreal shadowMargin() { return 6; }

  void paint(QPainter* painter) override;

 signals:
  void diameterChanged();

 private:
  QMovie _movie;
  qreal _diameter = 50;
};
