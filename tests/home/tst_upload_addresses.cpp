// Which of the machine's addresses the empty Files page names the upload page at.
#include "upload_addresses.h"

#include <QTest>

// Qt Test runs namesTheUploadPage once for each row of namesTheUploadPage_data, so a new case
// needs only a new row.
class UploadAddressesTest : public QObject {
  Q_OBJECT

 private slots:
  void namesTheUploadPage_data() {
    QTest::addColumn<QStringList>("addresses");  // the machine's, in the system's order
    QTest::addColumn<QStringList>("pages");
    QTest::newRow("no address") << QStringList{} << QStringList{};
    QTest::newRow("one network") << QStringList{"127.0.0.1", "192.168.1.23"}
                                 << QStringList{"http://192.168.1.23:8080/"};
    QTest::newRow("the loopback alone")
        << QStringList{"127.0.0.1"} << QStringList{"http://127.0.0.1:8080/"};
    QTest::newRow("all of 127.0.0.0/8 is the loopback")
        << QStringList{"127.0.1.1", "127.0.0.1", "10.0.0.7"}
        << QStringList{"http://10.0.0.7:8080/"};
    QTest::newRow("IPv6 left out")
        << QStringList{"::1", "fe80::1", "2001:db8::5", "::ffff:192.168.1.9", "192.168.1.23"}
        << QStringList{"http://192.168.1.23:8080/"};
    QTest::newRow("IPv6 alone names nothing") << QStringList{"::1", "fe80::1"} << QStringList{};
    QTest::newRow("the system's order, each address once")
        << QStringList{"192.168.1.23", "169.254.78.11", "10.0.0.7", "192.168.1.23"}
        << QStringList{"http://192.168.1.23:8080/", "http://169.254.78.11:8080/",
                       "http://10.0.0.7:8080/"};
    QTest::newRow("the loopback once, when alone")
        << QStringList{"127.0.0.1", "127.0.0.1", "::1"} << QStringList{"http://127.0.0.1:8080/"};
  }
  void namesTheUploadPage() {
    QFETCH(QStringList, addresses);
    QList<QHostAddress> machine;
    for (const QString& address : addresses)
      machine << QHostAddress(address);
    QTEST(uploadPageAddresses(machine, 8080), "pages");
  }
};

QTEST_GUILESS_MAIN(UploadAddressesTest)
#include "tst_upload_addresses.moc"
