// The listener's connection slots: the total, and each client address's share of it; the
// connections held beyond a share, their bounds, order and deadlines.
#include "client_slots.h"

#include <QTest>

class ClientSlotsTest : public QObject {
  Q_OBJECT
 private slots:
  void oneAddressHoldsOnlyItsShare() {
    ClientSlots pool(5, 2);
    const QHostAddress greedy("127.0.0.2"), other("127.0.0.3"), third("127.0.0.4");
    QVERIFY(pool.take(greedy));
    QVERIFY(pool.take(greedy));
    QVERIFY(!pool.take(greedy));  // its share is taken; the others are still served
    QVERIFY(pool.take(other));
    QVERIFY(pool.take(other));
    QVERIFY(pool.take(third));
    QVERIFY(pool.full());
    QVERIFY(!pool.take(QHostAddress("127.0.0.5")));

    pool.release(greedy);
    QVERIFY(!pool.full());
    QVERIFY(!pool.take(other));              // still at its share
    QVERIFY(pool.take(greedy));              // the released slot is free again
    pool.release(QHostAddress("10.0.0.1"));  // an address that holds nothing changes nothing
    QVERIFY(pool.full());
  }

  void heldWithinTheirBoundsAndServedLongestHeldFirst() {
    HeldClients held(2, 3);
    const QHostAddress busy("127.0.0.2"), other("127.0.0.3");
    const auto later = HeldClients::Clock::now() + std::chrono::hours(1);
    QVERIFY(held.hold(busy, 10, later));
    QVERIFY(held.hold(busy, 11, later));
    QVERIFY(!held.hold(busy, 12, later));  // the address holds as many as it may
    QVERIFY(held.hold(other, 20, later));
    QVERIFY(!held.hold(QHostAddress("127.0.0.4"), 30, later));  // all together do

    QCOMPARE(held.takeNext(other), NativeSocket::Descriptor(20));
    QCOMPARE(held.takeNext(other), NativeSocket::invalid);  // the other's are not its own
    QCOMPARE(held.takeNext(busy), NativeSocket::Descriptor(10));
    QVERIFY(held.hold(busy, 13, later));  // its place is free again, behind the one still held
    QCOMPARE(held.takeNext(busy), NativeSocket::Descriptor(11));
    QCOMPARE(held.takeNext(busy), NativeSocket::Descriptor(13));
    QCOMPARE(held.nextDeadline(), std::nullopt);
  }

  void heldPastTheirDeadlineLeaveEarliestFirst() {
    HeldClients held(4, 4);
    const QHostAddress busy("127.0.0.2"), other("127.0.0.3");
    const auto now = HeldClients::Clock::now();
    const auto second = std::chrono::seconds(1);
    QVERIFY(held.hold(busy, 10, now + 3 * second));
    QVERIFY(held.hold(other, 20, now + second));
    QVERIFY(held.hold(busy, 11, now + 2 * second));
    QCOMPARE(held.nextDeadline(), std::optional(now + second));
    QCOMPARE(held.takeExpired(now), NativeSocket::invalid);
    QCOMPARE(held.takeExpired(now + 2 * second), NativeSocket::Descriptor(20));
    QCOMPARE(held.takeExpired(now + 2 * second), NativeSocket::Descriptor(11));
    QCOMPARE(held.takeExpired(now + 2 * second), NativeSocket::invalid);
    QCOMPARE(held.nextDeadline(), std::optional(now + 3 * second));
    QCOMPARE(held.takeNext(other), NativeSocket::invalid);  // its one left at its deadline
    QCOMPARE(held.takeNext(busy), NativeSocket::Descriptor(10));
  }
};

QTEST_APPLESS_MAIN(ClientSlotsTest)
#include "tst_client_slots.moc"
