/*
 * Paints a round badge in layers: a shadow, the movie's frame cut to the circle, then the outline.
 * Each new frame only calls update(); paint() later takes whichever frame is current by then. The
 * constructor and itemChange() both go through followVisibility(), which ties the movie's running
 * state to the item's visibility.
 */
#include "playing_badge.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

PlayingBadge::PlayingBadge(QQuickItem* parent)
    : QQuickPaintedItem(parent), _movie(QStringLiteral(":/assets/heart.gif")) {
  setAntialiasing(true);
  setImplicitSize(_diameter + 2 * shadowMargin(), _diameter + 2 * shadowMargin());
  connect(&_movie, &QMovie::frameChanged, this, [this] { update(); });
  followVisibility();
}

void PlayingBadge::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  if (change == ItemVisibleHasChanged)
    followVisibility();
}

void PlayingBadge::followVisibility() {
  if (isVisible() && !animating())
    _movie.start();
  else if (!isVisible() && animating())
    _movie.stop();
}

void PlayingBadge::setDiameter(qreal diameter) {
  if (qFuzzyCompare(diameter, _diameter))
    return;
  _diameter = diameter;
  setImplicitSize(_diameter + 2 * shadowMargin(), _diameter + 2 * shadowMargin());
  emit diameterChanged();
  update();
}

void PlayingBadge::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF circle(shadowMargin(), shadowMargin(), _diameter, _diameter);

  // Shadow: a soft dark disc, a little below the badge.
  const QPointF shadowCentre = circle.center() + QPointF(0, 2);
  // At the default diameter of 50 the radius is 25 + 6 = 31, so the shadow stays at its darkest to
  // 0.80 * 31 = 24.8 and fades out over the rest.
  QRadialGradient shadow(shadowCentre, _diameter / 2 + shadowMargin());
  shadow.setColorAt(0.80, QColor(0, 0, 0, 70));
  shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
  painter->setPen(Qt::NoPen);
  painter->setBrush(shadow);
  painter->drawEllipse(shadowCentre, _diameter / 2 + shadowMargin(),
                       _diameter / 2 + shadowMargin());

  // The current frame, scaled to cover the circle.
  const QImage frame = _movie.currentImage();
  if (!frame.isNull()) {
    // A 200 by 100 frame on a circle of 50 becomes 100 by 50; centred, it loses 25 at each side to
    // the clip.
    const QSizeF cover = QSizeF(frame.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(), cover);
    target.moveCenter(circle.center());
    QPainterPath clip;
    clip.addEllipse(circle);
    // The clip must be gone before the outline is drawn, as half of the pen's width lies outside
    // the circle.
    painter->save();
    painter->setClipPath(clip);
    painter->drawImage(target, frame);
    painter->restore();
  }

  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(QColor(0x31, 0x31, 0x28), 1.5));
  painter->drawEllipse(circle);
}
