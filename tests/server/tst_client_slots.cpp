// The listener's connection slots: the total, and each client address's share of it.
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
};

QTEST_APPLESS_MAIN(ClientSlotsTest)
#include "tst_client_slots.moc"
