// An upload over a waveform that is being sent, through the upload server on 127.0.0.1, while a
// generator on 127.0.0.1 that reads slowly takes it: the upload is stored and the send goes on.

#include "generator_endpoint.h"
#include "http_server.h"
#include "link_fixture.h"
#include "path_rules.h"
#include "waveform_delivery.h"
#include "worker_pools.h"

#include <QDir>
#include <QFile>
#include <QOperatingSystemVersion>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {
// Larger than everything the system can buffer on one loopback connection, so that the send is
// under way for as long as the generator holds back.
constexpr qsizetype moreThanSocketBuffers = 64 * 1024 * 1024;
constexpr int patienceMs = 60'000;
const QString waveformName = QStringLiteral("mountain.bin");

// The worker threads, made once as the program's start makes them.
WorkerPools& pools() {
  static auto* made = new WorkerPools;
  return *made;
}

QByteArray contentsOf(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  QByteArray text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    text.append(chunk, qsizetype(n));
  return text;
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be read)");
}

// Bytes unlike varied()'s, and of another size, so that an old file written over in place, or a
// mix of both, shows.
QByteArray uploadBytes(int number) {
  QByteArray bytes(3 << 20, Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i)
    bytes[i] = char((i * 13 + number * 101 + i / 4096) & 0xff);
  return bytes;
}

// A generator that takes one connection and reads only when told to: until then the system's
// buffers fill and the sender waits for room.
class SlowGenerator {
 public:
  SlowGenerator() {
    QObject::connect(&_listener, &QTcpServer::newConnection, [this] {
      _connection.reset(_listener.nextPendingConnection());
      _connection->setReadBufferSize(64 * 1024);
      QObject::connect(_connection.get(), &QTcpSocket::readyRead, [this] { _take(); });
      QObject::connect(_connection.get(), &QTcpSocket::disconnected, [this] {
        _take();
        _ended = true;
      });
    });
  }
  [[nodiscard]] bool listen() { return _listener.listen(QHostAddress::LocalHost); }
  [[nodiscard]] GeneratorEndpoint endpoint() const {
    return {QHostAddress(QHostAddress::LocalHost), _listener.serverPort(),
            std::chrono::milliseconds(patienceMs), std::chrono::milliseconds(2 * patienceMs)};
  }
  // What arrived before the generator was told to read on: as much as its own buffer holds.
  [[nodiscard]] qint64 heldBack() const { return _connection ? _connection->bytesAvailable() : 0; }
  void readOn() {
    _reading = true;
    _connection->setReadBufferSize(0);
    _take();
  }
  [[nodiscard]] bool ended() const { return _ended; }
  [[nodiscard]] const QByteArray& received() const { return _received; }

 private:
  void _take() {
    if (_reading)
      _received += _connection->readAll();
  }

  QTcpServer _listener;
  std::unique_ptr<QTcpSocket> _connection;
  bool _reading = false;
  bool _ended = false;
  QByteArray _received;
};
}  // namespace

class TestReplaceWhileSending final : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    _documents = std::make_unique<QTemporaryDir>();
    QVERIFY(_documents->isValid());
    _out = std::tmpfile();
    _err = std::tmpfile();
    _server = std::make_unique<HttpServer>(
        programRoutes([this] { return libraryFolder(FolderSeparators::AsGiven); },
                      pools().uploadWriting, ServerNames()),
        ServerLimits{}, ServerLog(_out, _err));
    _server->listen(QHostAddress::LocalHost, 0);
    QVERIFY(QDir().mkpath(libraryFolder(FolderSeparators::Slashes)));
  }
  void cleanup() {
    _server.reset();
    std::fclose(_out);
    std::fclose(_err);
    _documents.reset();
  }

  // Each upload is stored, answered 200 while the send still goes, and the generator gets the old
  // file whole; once the send is over nothing is left beside the new file.
  void uploadOverAWaveformBeingSent_data() {
    QTest::addColumn<int>("uploads");
    QTest::newRow("one upload") << 1;
    QTest::newRow("two uploads, the second over the first") << 2;
  }
  void uploadOverAWaveformBeingSent() {
    QFETCH(int, uploads);
    const QByteArray old = varied(moreThanSocketBuffers);
    const QString path = waveformPath();
    QVERIFY(writeFile(path, old));
    SlowGenerator generator;
    QVERIFY(generator.listen());
    std::optional<std::optional<Failure>> delivery;
    QObject context;
    deliverWaveform(path, generator.endpoint(), pools().sending, &context,
                    [&delivery](const std::optional<Failure>& failure) { delivery = failure; });
    QTRY_VERIFY_WITH_TIMEOUT(generator.heldBack() > 0, patienceMs);

    QByteArray stored;
    for (int number = 1; number <= uploads; ++number) {
      stored = uploadBytes(number);
      const QByteArray answer = post(waveformName, stored);
      QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
      QVERIFY2(answer.endsWith("\r\n\r\nFile uploaded: mountain.bin"), answer.constData());
      QVERIFY(fileBytes(path) == stored);
    }
    QVERIFY2(!delivery, "the send ended before the uploads: nothing was replaced under it");

    generator.readOn();
    QTRY_VERIFY_WITH_TIMEOUT(generator.ended(), patienceMs);
    QCOMPARE(generator.received().size(), old.size());
    QVERIFY(generator.received() == old);
    QTRY_VERIFY_WITH_TIMEOUT(delivery.has_value(), patienceMs);
    QVERIFY2(!*delivery, qPrintable((*delivery)->message));
    QVERIFY(fileBytes(path) == stored);
    QCOMPARE(libraryEntries(), QStringList{waveformName});
  }

  // A program that holds the file open without sharing it for deleting stops the replace on
  // Windows: the client is told why and what to do, the console names the file as Windows writes
  // it with the system's own words, and the old file stays as it was.
  void uploadOverAFileHeldWithoutSharingIsRefused() {
    if (QOperatingSystemVersion::currentType() != QOperatingSystemVersion::Windows)
      QSKIP("here a rename replaces a file whoever holds it open");
    const QString path = waveformPath();
    QVERIFY(writeFile(path, "old"));
    QFile holder(path);  // Qt shares what it opens for reading and writing, not for deleting
    QVERIFY(holder.open(QIODevice::ReadOnly));

    const QByteArray answer = post(waveformName, "new");
    QVERIFY2(answer.startsWith("HTTP/1.1 409 Conflict\r\n"), answer.constData());
    QVERIFY2(answer.endsWith("\r\n\r\nNot stored: a program on the Vemradyne computer has the file "
                             "of that name open. Close it there, then upload the file again."),
             answer.constData());
    const QString errors = QString::fromUtf8(contentsOf(_err));
    const QString named = QStringLiteral("cannot replace ") +
                          QDir::toNativeSeparators(libraryFolder(FolderSeparators::AsGiven)) +
                          u'\\' + waveformName + QStringLiteral(": ");
    QVERIFY2(errors.contains(named), qPrintable(errors));
    const QString why = errors.section(named, 1).section(u'\n', 0, 0);
    QVERIFY2(why.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))), qPrintable(why));
    QVERIFY2(!why.contains(QRegularExpression(QStringLiteral("^(error )?\\d+$"))), qPrintable(why));
    holder.close();
    QCOMPARE(fileBytes(path), QByteArray("old"));
    QCOMPARE(libraryEntries(), QStringList{waveformName});
  }

 private:
  // The library folder as the program names it: for the upload server after the documents folder
  // as the system gives it (on Windows with backslashes), for the scan with "/" alone.
  [[nodiscard]] QString libraryFolder(FolderSeparators separators) const {
    return libraryFolderPath(QDir::toNativeSeparators(_documents->path()), separators);
  }
  [[nodiscard]] QString waveformPath() const {
    return libraryFolder(FolderSeparators::Slashes) + u'/' + waveformName;
  }
  [[nodiscard]] QStringList libraryEntries() const {
    return QDir(libraryFolder(FolderSeparators::Slashes))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

  static bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  }

  // Posts `bytes` as the file `name`, as the upload page's plain form does, and gives the whole
  // answer; empty when none came within patienceMs.
  QByteArray post(const QString& name, const QByteArray& bytes) {
    const QByteArray body = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                            name.toUtf8() + "\"\r\n\r\n" + bytes + "\r\n--b--\r\n";
    QTcpSocket client;
    QByteArray answer;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { answer += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, _server->port());
    client.write(
        "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body);
    if (!QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; },
                         patienceMs))
      return {};
    return answer + client.readAll();
  }

  std::unique_ptr<QTemporaryDir> _documents;
  std::FILE* _out = nullptr;  // the access lines and error records, not looked at
  std::FILE* _err = nullptr;  // the error blocks
  std::unique_ptr<HttpServer> _server;
};

QTEST_GUILESS_MAIN(TestReplaceWhileSending)
#include "tst_replace_while_sending.moc"
