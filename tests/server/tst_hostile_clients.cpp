// Hostile clients over real sockets: each attack comes from 127.0.0.2 while a polite client on
// 127.0.0.3 keeps fetching the page and uploads once the attack is over. What is checked are
// facts: the server's memory stays within bounds, every polite request is answered, and the
// upload after the attack is stored. How long the answers took is printed, not asserted.
#include "server_host_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace {
QJsonObject runAttack(const ServerHostProcess& host, const QString& attack, double scale) {
  QProcess probe;
  probe.start(QStringLiteral(PYTHON3), {QStringLiteral(HOSTILE_PROBE)});
  const QJsonObject scenario{{"attack", attack},
                             {"port", host.port()},
                             {"pid", qint64(host.processId())},
                             {"scale", scale}};
  probe.write(QJsonDocument(scenario).toJson(QJsonDocument::Compact));
  probe.closeWriteChannel();
  if (!probe.waitForFinished(120'000) || probe.exitCode() != 0) {
    probe.kill();
    probe.waitForFinished(5'000);
    qWarning("probe failed: %s", probe.readAllStandardError().constData());
    return {};
  }
  return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}
}  // namespace

class HostileClientsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void attacks_data();
  void attacks();
  void headerThatNeverEndsIsCutAtItsDeadline();

 private:
  ServerHostProcess _host;
};

void HostileClientsTest::initTestCase() { QVERIFY(_host.start()); }

void HostileClientsTest::attacks_data() {
  QTest::addColumn<QString>("attack");
  QTest::addColumn<double>("scale");  // of the attack's time; its bytes stay as they are
  QTest::newRow("a chunk-size line that never ends") << QString("chunk_line") << 0.25;
  QTest::newRow("a boundary of 16,000 a and 8 MiB of a") << QString("long_boundary") << 1.0;
  QTest::newRow("80 connections trickling their headers") << QString("trickling_headers") << 0.4;
  QTest::newRow("60 uploads announcing 1 GiB and stalling") << QString("stalled_uploads") << 0.5;
  QTest::newRow("64 MiB of pipelined requests, no reply read") << QString("unread_pipeline") << 0.5;
}

void HostileClientsTest::attacks() {
  QFETCH(QString, attack);
  QFETCH(double, scale);
  const QJsonObject report = runAttack(_host, attack, scale);
  QVERIFY2(!report.isEmpty(), "the probe did not report");
  qInfo("memory +%.1f MiB; polite client: %d requests, slowest %.1f ms, median %.1f ms",
        report["memory_growth_mib"].toDouble(), report["polite_requests"].toInt(),
        report["polite_max_ms"].toDouble(), report["polite_median_ms"].toDouble());
  QVERIFY2(report["memory_growth_mib"].toDouble() < 64, qPrintable(QJsonDocument(report).toJson()));
  QVERIFY(report["polite_requests"].toInt() > 0);
  QCOMPARE(report["polite_failures"].toInt(), 0);
  QCOMPARE(report["upload_after"].toInt(), 200);
  QVERIFY(!_host.errors().contains("Asynchronous error"));
}

// A header that stops half-way gets 408 at its deadline, long before the stall timeout.
void HostileClientsTest::headerThatNeverEndsIsCutAtItsDeadline() {
  ServerHostProcess host({"--header-ms", "300", "--stall-ms", "60000", "--idle-ms", "60000"});
  QVERIFY(host.start());
  const QByteArray begun = "GET / HTTP/1.1\r\nX-Slow: 1\r\n";
  const QJsonObject result =
      runProbe({{"kind", "exchange"},
                {"port", host.port()},
                {"pieces", QJsonArray{QString::fromLatin1(begun.toBase64())}},
                {"methods", QJsonArray{"GET"}},
                {"pause_ms", 0},
                {"check_eof", true}});
  const QJsonArray replies = result["replies"].toArray();
  QCOMPARE(replies.size(), 1);
  QCOMPARE(ProbeReply::from(replies[0].toObject()).status, 408);
  QVERIFY(result["eof"].toBool());
}

QTEST_GUILESS_MAIN(HostileClientsTest)
#include "tst_hostile_clients.moc"
