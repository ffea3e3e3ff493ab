#pragma once

#include <QMovie>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The playing badge: the animated heart filling a circle, with a thin dark outline and a small
// soft shadow below it. The item's size includes room for the shadow around the circle. The heart
// moves only while the badge is shown, so a hidden badge costs no frames.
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

  // Whether the heart is moving: only while the badge is shown.
  [[nodiscard]] bool animating() const { return _movie.state() == QMovie::Running; }

  void paint(QPainter* painter) override;

 signals:
  void diameterChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void followVisibility();

  QMovie _movie;
  qreal _diameter = 50;
};
