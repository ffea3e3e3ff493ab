// The playing badge moves only while it is shown: a hidden badge on every card of the list costs
// no timer and no repaint.
#include "playing_badge.h"

#include <QQuickItem>
#include <QTest>

class PlayingBadgeTest : public QObject {
  Q_OBJECT

 private slots:
  void animatesOnlyWhileShown() {
    PlayingBadge badge;
    QVERIFY(badge.animating());
    badge.setVisible(false);
    QVERIFY(!badge.animating());
    badge.setVisible(true);
    QVERIFY(badge.animating());

    // Hidden with its card: what counts is whether it can be seen at all.
    QQuickItem card;
    badge.setParentItem(&card);
    card.setVisible(false);
    QVERIFY(!badge.animating());
    card.setVisible(true);
    QVERIFY(badge.animating());
  }
};

QTEST_MAIN(PlayingBadgeTest)
#include "tst_playing_badge.moc"
