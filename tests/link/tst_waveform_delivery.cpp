// The delivery of one waveform to the generator, against the stand-in generator on 127.0.0.1.

#include "asset_store.h"
#include "descriptor_listener.h"
#include "generator_endpoint.h"
#include "link_fixture.h"
#include "stand_in_generator.h"
#include "stream_socket.h"
#include "waveform_delivery.h"
#include "worker_pools.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using Behaviour = StandInGenerator::Behaviour;

namespace {
// Larger than everything the system can buffer on one loopback connection, so it can only be
// flushed to a peer that reads it.
constexpr qsizetype moreThanSocketBuffers = 64 * 1024 * 1024;
constexpr int patienceMs = 20000;
// Wine ends a connection closed with a zero linger in order, with no reset: where a test needs
// the generator to see the reset, Windows' share of it runs on a real Windows only.
#ifdef Q_OS_WIN
constexpr bool resetReachesPeer = false;
#else
constexpr bool resetReachesPeer = true;
#endif
constexpr char abortiveCloseUnseen[] = "under Wine a reset on close reaches the peer in order";

// The sending threads, made once as the program's start makes them.
QThreadPool& sendingThreads() {
  static auto* pools = new WorkerPools;
  return pools->sending;
}

// What a delivery's callback reported.
struct Outcome {
  int calls = 0;
  bool delivered = false;
};

std::shared_ptr<Outcome> deliver(const QString& path, const GeneratorEndpoint& endpoint,
                                 QObject* context) {
  auto outcome = std::make_shared<Outcome>();
  deliverWaveform(path, endpoint, sendingThreads(), context,
                  [outcome](const std::optional<Failure>& failure) {
                    ++outcome->calls;
                    outcome->delivered = !failure;
                  });
  return outcome;
}

QByteArray resourceBytes(const QString& key) {
  QFile file(QStringLiteral(":/") + key);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every message the program logs while it is installed, as "category: text"; the test's own
// messages still reach the test's handler.
class LogCapture {
 public:
  LogCapture() {
    _lines().clear();
    _previous() = qInstallMessageHandler(&LogCapture::_take);
  }
  ~LogCapture() { qInstallMessageHandler(_previous()); }
  [[nodiscard]] const QStringList& lines() const { return _lines(); }

 private:
  static void _take(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (QByteArrayView(context.category).startsWith("vemradyne"))
      _lines().append(QString::fromLatin1(context.category) + QStringLiteral(": ") + text);
    else
      _previous()(type, context, text);
  }
  static QStringList& _lines() {
    static QStringList lines;
    return lines;
  }
  static QtMessageHandler& _previous() {
    static QtMessageHandler previous = nullptr;
    return previous;
  }
};

// The generator's end of one connection that the test accepted itself: what arrived, whether the
// stream ended, and how the connection failed, if it did.
struct Peer {
  QByteArray bytes;
  bool ended = false;
  std::optional<FailureKind> failure;
};

std::shared_ptr<Peer> watchPeer(NativeSocket::Descriptor descriptor, QObject* context) {
  auto peer = std::make_shared<Peer>();
  auto* socket = new StreamSocket(descriptor, context);
  QObject::connect(socket, &StreamSocket::received, context,
                   [peer](QByteArrayView bytes) { peer->bytes.append(bytes); });
  QObject::connect(socket, &StreamSocket::endOfStream, context, [peer] { peer->ended = true; });
  QObject::connect(socket, &StreamSocket::failed, context,
                   [peer](const Failure& error) { peer->failure = error.kind; });
  socket->watchReading(true);
  return peer;
}

// The diagnostics of the link, as the README tells the operator to turn them on.
void showLinkDiagnostics(bool show) {
  QLoggingCategory::setFilterRules(show ? QStringLiteral("vemradyne.link.info=true") : QString());
}
}  // namespace

// Checks what reaches the generator, and that every failure is reported once and never thrown.
class TestWaveformDelivery final : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(_folder.isValid());
    _context = std::make_unique<QObject>();
  }
  void cleanup() {
    showLinkDiagnostics(false);
    _context.reset();
    QDir::setCurrent(_startFolder);
  }

  void deliversTheBytesExactlyAsStored_data() {
    QTest::addColumn<QString>("assetKey");  // empty: the bytes are a file of their own
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one byte") << QString() << QByteArray("A");
    QTest::newRow("line endings, NUL and high bytes unchanged")
        << QString() << QByteArray("a\r\nb\nc\r\0\xff\xfe\x80", 11);
    QTest::newRow("empty file: nothing sent, still delivered") << QString() << QByteArray();
    QTest::newRow("4 MiB, flushed over many writes of the system") << QString() << varied(4 << 20);
    QTest::newRow("default thumbnail from the asset store")
        << QStringLiteral("assets/vemra.png") << resourceBytes(QStringLiteral("assets/vemra.png"));
    QTest::newRow("assets/ inside a folder name: the asset store, not the file")
        << QStringLiteral("waveforms/assets/ramp.bin")
        << resourceBytes(QStringLiteral("waveforms/assets/ramp.bin"));
  }
  void deliversTheBytesExactlyAsStored() {
    QFETCH(QString, assetKey);
    QFETCH(QByteArray, bytes);
    QString path = assetKey;
    if (assetKey.isEmpty()) {
      path = writeFile(QStringLiteral("waveform.bin"), bytes);
    } else {
      QVERIFY2(!bytes.isEmpty(), "the asset is missing from the test's resources");
      // A file at the same relative path would be taken instead if the asset store were skipped.
      QVERIFY(QDir::setCurrent(_folder.path()));
      writeFile(assetKey, "a file on disk, not the asset");
    }
    StandInGenerator generator;
    QVERIFY2(generator.start(QHostAddress::LocalHost), qPrintable(generator.errorString()));

    const auto outcome = deliver(path, endpointOf(generator), _context.get());

    QTRY_COMPARE_WITH_TIMEOUT(generator.streams().size(), 1, patienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, patienceMs);
    QVERIFY(outcome->delivered);
    QCOMPARE(generator.connectionCount(), 1);
    QCOMPARE(generator.streams().first().size(), bytes.size());
    QVERIFY(generator.streams().first() == bytes);
  }

  // Each failure is reported once, in a later turn, names its cause in one line when the
  // diagnostics are on, and never lets the generator take an opened connection for a waveform.
  void reportsEveryFailureOnce_data() {
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QString>("path");  // "$big": a file too large to fit in the socket buffers
    QTest::addColumn<int>("connections");
    QTest::addColumn<bool>("resetArrives");  // the connection was opened, then reset unwritten
    QTest::addColumn<QString>("cause");
    QTest::newRow("connection refused")
        << Behaviour::Refuse << QStringLiteral("$big") << 0 << false << QStringLiteral("refused");
    QTest::newRow("reset in the middle of the stream")
        << Behaviour::ResetMidStream << QStringLiteral("$big") << 1 << false
        << QStringLiteral("reset");
    QTest::newRow("file deleted after the scan: connected first, then reset")
        << Behaviour::Record << QStringLiteral("no-such-waveform.bin") << 1 << true
        << QStringLiteral("file missing");
    QTest::newRow("a folder where the file should be")
        << Behaviour::Record << QStringLiteral(".") << 1 << true << QStringLiteral("read error");
    QTest::newRow("asset missing from the store")
        << Behaviour::Record << QStringLiteral("assets/no-such-waveform.bin") << 1 << true
        << QStringLiteral("file missing");
  }
  void reportsEveryFailureOnce() {
    QFETCH(Behaviour, behaviour);
    QFETCH(QString, path);
    QFETCH(int, connections);
    QFETCH(bool, resetArrives);
    QFETCH(QString, cause);
    if (path == u"$big") {
      path = writeFile(QStringLiteral("big.bin"), varied(moreThanSocketBuffers));
    } else if (!AssetStore::isAssetPath(path))
      path = _folder.filePath(path);
    StandInGenerator generator(behaviour);
    QVERIFY2(generator.start(QHostAddress::LocalHost), qPrintable(generator.errorString()));
    const LogCapture log;
    showLinkDiagnostics(true);

    const auto outcome = deliver(path, endpointOf(generator), _context.get());
    QCOMPARE(outcome->calls,
             0);  // told in a later turn of the event loop, never from inside the call

    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, patienceMs);
    QVERIFY(!outcome->delivered);
    QCOMPARE(generator.connectionCount(), connections);
    QCOMPARE(log.lines().size(), 1);
    const QString& line = log.lines().first();
    QVERIFY2(line.startsWith(QStringLiteral("vemradyne.link: waveform ") + path +
                             QStringLiteral(" not delivered to 127.0.0.1:")),
             qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral(" - ") + cause + QStringLiteral(": ")), qPrintable(line));
    QVERIFY(!line.contains(u'\n'));
    if (resetArrives) {
      if (!resetReachesPeer)
        QSKIP(abortiveCloseUnseen);
      QTRY_COMPARE_WITH_TIMEOUT(generator.losses().size(), 1, patienceMs);
      QVERIFY2(generator.losses().first().startsWith(u"reset"),
               qPrintable(generator.losses().first()));
      QCOMPARE(generator.streams().size(), 0);
    }
  }

  // The file is opened once the connection is. A file missing while the connection opens fails
  // the delivery only once it is open: the generator sees a connection opened and reset, never
  // none at all and never an end of stream.
  void fileMissingBeforeTheConnectionOpensResetsItOnceOpen() {
    DescriptorListener listener;
    listener.setListenBacklogSize(0);
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    listener.pauseAccepting();
    QTcpSocket filler;  // takes the one place in the listen queue, so the delivery's attempt waits
    filler.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    QVERIFY(filler.waitForConnected(patienceMs));
    const LogCapture log;
    showLinkDiagnostics(true);
    const GeneratorEndpoint endpoint{QHostAddress(QHostAddress::LocalHost), listener.serverPort(),
                                     std::chrono::milliseconds(patienceMs)};
    const auto outcome =
        deliver(_folder.filePath(QStringLiteral("gone.bin")), endpoint, _context.get());

    QTest::qWait(300);  // far longer than finding the file missing takes
    QCOMPARE(outcome->calls, 0);
    listener.resumeAccepting();  // the filler is taken, and the system's next attempt gets through
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasWaiting(), patienceMs);
    NativeSocket::close(listener.takeWaiting());
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasWaiting(), patienceMs);
    const auto peer = watchPeer(listener.takeWaiting(), _context.get());

    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, patienceMs);
    QVERIFY(!outcome->delivered);
    if (!resetReachesPeer)
      QSKIP(abortiveCloseUnseen);
    QTRY_VERIFY_WITH_TIMEOUT(peer->failure.has_value(), patienceMs);
    QCOMPARE(*peer->failure, FailureKind::Reset);
    QVERIFY(peer->bytes.isEmpty());
    QVERIFY(!peer->ended);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().contains(u" - file missing: "), qPrintable(log.lines().first()));
  }

  // A named pipe that the test fills slowly goes out in whole blocks of 1 MiB, each as soon as it
  // is full, and the rest once the pipe ends: never the whole pipe held first. A caller that goes
  // away while the sending thread still waits for the pipe leaves the generator a reset
  // connection and hears nothing.
  void pipeGoesOutInWholeBlocks_data() {
    QTest::addColumn<qsizetype>("size");       // several times what the pipe holds
    QTest::addColumn<qsizetype>("firstPart");  // written before the test looks
    QTest::addColumn<qsizetype>("sentEarly");  // what has arrived before the pipe ends
    QTest::addColumn<bool>("callerLeaves");
    QTest::newRow("under a block: nothing until the pipe ends, then all")
        << qsizetype(300'000) << qsizetype(20'000) << qsizetype(0) << false;
    QTest::newRow("two blocks and a half: the first block at once, then the rest")
        << qsizetype(5 << 19) << qsizetype(3 << 19) << qsizetype(1 << 20) << false;
    QTest::newRow("caller gone while the pipe is read: reset")
        << qsizetype(300'000) << qsizetype(20'000) << qsizetype(0) << true;
  }
  void pipeGoesOutInWholeBlocks() {
#ifdef Q_OS_UNIX
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, firstPart);
    QFETCH(qsizetype, sentEarly);
    QFETCH(bool, callerLeaves);
    const QString path =
        _folder.filePath(QStringLiteral("slow-%1.bin").arg(QTest::currentDataTag()));
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    // Read and write at once: opening never waits, and the reader sees the end only once this
    // closes.
    int writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(writer >= 0);
    const auto closeWriter = qScopeGuard([&] {
      if (writer >= 0)
        ::close(writer);
    });
    DescriptorListener listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    auto caller = std::make_unique<QObject>();
    const auto outcome =
        deliver(path, {QHostAddress(QHostAddress::LocalHost), listener.serverPort()}, caller.get());
    const QByteArray bytes = varied(size);

    QVERIFY(writeToPipe(writer, bytes.first(firstPart)));
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasWaiting(), patienceMs);
    const auto peer = watchPeer(listener.takeWaiting(), _context.get());
    QTRY_COMPARE_WITH_TIMEOUT(peer->bytes.size(), sentEarly, patienceMs);
    QTest::qWait(200);  // long enough for anything more written early to arrive
    QCOMPARE(peer->bytes.size(), sentEarly);
    QVERIFY(peer->bytes == bytes.first(sentEarly));
    QCOMPARE(outcome->calls, 0);

    if (callerLeaves) {
      caller.reset();
      QTRY_VERIFY_WITH_TIMEOUT(peer->failure.has_value(), patienceMs);
      QCOMPARE(*peer->failure, FailureKind::Reset);
      QVERIFY(peer->bytes.isEmpty());
      QCOMPARE(outcome->calls, 0);
      return;
    }
    QVERIFY(writeToPipe(writer, bytes.sliced(firstPart)));
    ::close(std::exchange(writer, -1));
    QTRY_VERIFY_WITH_TIMEOUT(peer->ended || peer->failure, patienceMs);
    QVERIFY(!peer->failure);
    QCOMPARE(peer->bytes.size(), bytes.size());
    QVERIFY(peer->bytes == bytes);
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, patienceMs);
    QVERIFY(outcome->delivered);
#else
    QSKIP("needs a named pipe to read slowly from");
#endif
  }

  // A file is read while it is sent. One that another program writes to during the send may have
  // gone out changed: the generator sees the connection reset, never an end of stream, and the
  // program goes on. One that an upload replaces by another of its name is not written to, and
  // goes out whole as it was.
  void fileChangedWhileSent_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("whole");
    QTest::newRow("cut short: reset") << QStringLiteral("truncate") << false;
    QTest::newRow("its end written over in place: reset") << QStringLiteral("overwrite") << false;
    QTest::newRow("grown by a byte: reset") << QStringLiteral("append") << false;
    QTest::newRow("another file renamed over its name: sent whole")
        << QStringLiteral("rename") << true;
  }
  void fileChangedWhileSent() {
    QFETCH(QString, change);
    QFETCH(bool, whole);
    const QByteArray bytes = varied(moreThanSocketBuffers);
    const QString path = writeFile(QStringLiteral("changed-%1.bin").arg(change), bytes);
    DescriptorListener listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const LogCapture log;
    showLinkDiagnostics(true);
    const auto outcome = deliver(
        path, {QHostAddress(QHostAddress::LocalHost), listener.serverPort()}, _context.get());
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasWaiting(), patienceMs);
    const NativeSocket::Descriptor accepted = listener.takeWaiting();
    const QByteArray first = takeBytes(accepted, 64 * 1024);
    QVERIFY(!first.isEmpty());
    QVERIFY(changeFile(path, change));
    const auto peer = watchPeer(accepted, _context.get());
    peer->bytes = first;

    QTRY_VERIFY_WITH_TIMEOUT(peer->ended || peer->failure, patienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, patienceMs);
    QCOMPARE(outcome->delivered, whole);
    if (whole) {
      QVERIFY(peer->ended);
      QVERIFY(!peer->failure);
      QVERIFY(peer->bytes == bytes);
      return;
    }
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().endsWith(u" - read error: the file changed while it was sent"),
             qPrintable(log.lines().first()));
    const qsizetype unchanged = qMin(peer->bytes.size(), bytes.size() - overwrittenTail);
    QVERIFY(peer->bytes.first(unchanged) == bytes.first(unchanged));
    if (!resetReachesPeer)
      QSKIP(abortiveCloseUnseen);
    QCOMPARE(peer->failure, std::optional(FailureKind::Reset));
    QVERIFY(!peer->ended);
  }

  // A caller that goes away while a large file is being sent to a generator that holds it back
  // (the system's buffers full): the generator sees the connection reset, never an end of stream,
  // the caller hears nothing, and the next delivery goes out whole.
  void callerGoneWhileSendingResetsTheConnection() {
    const QByteArray bytes = varied(moreThanSocketBuffers);
    const QString path = writeFile(QStringLiteral("held-back.bin"), bytes);
    DescriptorListener listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    auto caller = std::make_unique<QObject>();
    const auto outcome =
        deliver(path, {QHostAddress(QHostAddress::LocalHost), listener.serverPort()}, caller.get());
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasWaiting(), patienceMs);
    const NativeSocket::Descriptor accepted = listener.takeWaiting();
    const QByteArray first = takeBytes(accepted, 64 * 1024);
    QVERIFY(!first.isEmpty());
    QTest::qWait(100);  // the sender now waits for room that never comes
    caller.reset();
    const auto peer = watchPeer(accepted, _context.get());
    peer->bytes = first;

    QTRY_VERIFY_WITH_TIMEOUT(peer->ended || peer->failure, patienceMs);
    if (!resetReachesPeer)
      QSKIP(abortiveCloseUnseen);
    QCOMPARE(peer->failure, std::optional(FailureKind::Reset));
    QVERIFY(!peer->ended);
    QVERIFY(peer->bytes.size() < bytes.size());
    QVERIFY(peer->bytes == bytes.first(peer->bytes.size()));
    QCOMPARE(outcome->calls, 0);

    StandInGenerator generator;
    QVERIFY2(generator.start(QHostAddress::LocalHost), qPrintable(generator.errorString()));
    const auto next = deliver(path, endpointOf(generator), _context.get());
    QTRY_COMPARE_WITH_TIMEOUT(next->calls, 1, patienceMs);
    QVERIFY(next->delivered);
    QTRY_COMPARE_WITH_TIMEOUT(generator.streams().size(), 1, patienceMs);
    QVERIFY(generator.streams().first() == bytes);
    QCOMPARE(outcome->calls, 0);
  }

  // A generator that stops taking bytes fails the delivery once the stall limit passes with no
  // progress at all, whether it never took any or took some first: one line names it a timeout,
  // and the connection is reset, so the generator never takes what it got for a whole waveform.
  // One that takes a little now and then, each time long before the limit, for longer than the
  // limit in all, gets the whole waveform. Only the generator's own pauses count: however slowly
  // the machine moves the bytes, a generator that stopped is given up on, and one that reads on
  // is waited for.
  void generatorThatStopsTakingBytesFailsTheDelivery_data() {
    QTest::addColumn<qsizetype>("takenFirst");  // before it stops reading; -1: it never stops
    QTest::addColumn<int>("stallLimitMs");
    QTest::addColumn<QString>("limitSaid");  // as the line names the limit
    QTest::newRow("never reads: reset once the limit passes")
        << qsizetype(0) << 400 << QStringLiteral("0.4 s");
    // The limit far above any pause of the reader before it stops, so that only its stop is one.
    QTest::newRow("takes 4 MiB, then stops reading: reset once the limit passes")
        << qsizetype(4 << 20) << 3000 << QStringLiteral("3 s");
    // At least 200 pieces, 20 ms apart: longer than the limit in all, and 150 pauses to the limit.
    QTest::newRow("takes 256 KiB every 20 ms, limit 3 s: delivered whole")
        << qsizetype(-1) << 3000 << QString();
  }
  void generatorThatStopsTakingBytesFailsTheDelivery() {
    QFETCH(qsizetype, takenFirst);
    QFETCH(int, stallLimitMs);
    QFETCH(QString, limitSaid);
    const QByteArray bytes = varied(moreThanSocketBuffers);
    const QString path = writeFile(QStringLiteral("stalled.bin"), bytes);
    DescriptorListener listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const LogCapture log;
    showLinkDiagnostics(true);
    const GeneratorEndpoint endpoint{QHostAddress(QHostAddress::LocalHost), listener.serverPort(),
                                     std::chrono::milliseconds(patienceMs),
                                     std::chrono::milliseconds(stallLimitMs)};
    const auto outcome = deliver(path, endpoint, _context.get());
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasWaiting(), patienceMs);
    const NativeSocket::Descriptor accepted = listener.takeWaiting();

    if (takenFirst >= 0) {
      const QByteArray taken = takeBytes(accepted, takenFirst);
      QCOMPARE(taken.size(), takenFirst);
      QVERIFY(taken == bytes.first(takenFirst));
      QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, patienceMs);
      QVERIFY(!outcome->delivered);
      QCOMPARE(log.lines().size(), 1);
      QVERIFY2(
          log.lines().first().endsWith(" - timeout: the generator took no bytes for " + limitSaid),
          qPrintable(log.lines().first()));
      // Under Wine the generator's side, read from before it watched, hears nothing of the end.
      if (!resetReachesPeer)
        QSKIP(abortiveCloseUnseen);
      const auto peer = watchPeer(accepted, _context.get());
      peer->bytes = taken;
      QTRY_VERIFY_WITH_TIMEOUT(peer->ended || peer->failure, patienceMs);
      QCOMPARE(peer->failure, std::optional(FailureKind::Reset));
      QVERIFY(peer->bytes.size() < bytes.size());
      return;
    }
    const auto closeAccepted = qScopeGuard([accepted] { NativeSocket::close(accepted); });
    QVERIFY(NativeSocket::makeNonBlocking(accepted));
    constexpr qsizetype piece = 256 * 1024;
    QByteArray received;
    bool ended = false;
    QTimer reader;
    reader.setTimerType(Qt::PreciseTimer);
    QObject::connect(&reader, &QTimer::timeout, [&] {
      QByteArray part(piece, Qt::Uninitialized);
      qint64 count = 0;
      while (count < part.size() && !ended) {
        const qint64 n = NativeSocket::receive(accepted, part.data() + count, part.size() - count);
        if (n <= 0) {
          ended = n == 0 || n == NativeSocket::failed;
          break;
        }
        count += n;
      }
      received.append(part.first(count));
    });
    reader.start(20);
    // However long the whole takes, it is given up on only once nothing at all arrives for
    // patienceMs; each turn of the loop takes a byte or more.
    while (!ended) {
      const qsizetype before = received.size();
      QTRY_VERIFY_WITH_TIMEOUT(ended || received.size() > before, patienceMs);
    }
    QCOMPARE(received.size(), bytes.size());
    QVERIFY(received == bytes);
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, patienceMs);
    QVERIFY(outcome->delivered);
    QCOMPARE(log.lines(), QStringList());
  }

  // With nothing asked for, a failed delivery logs nothing at all.
  void failuresAreSilentByDefault() {
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
      QSKIP("QT_LOGGING_RULES is set, so the default rules are not in force");
    StandInGenerator refusing(Behaviour::Refuse);
    StandInGenerator recording;
    QVERIFY(refusing.start(QHostAddress::LocalHost));
    QVERIFY(recording.start(QHostAddress::LocalHost));
    const LogCapture log;
    showLinkDiagnostics(false);
    const auto refused =
        deliver(writeFile(QStringLiteral("w.bin"), "w"), endpointOf(refusing), _context.get());
    const auto missing = deliver(_folder.filePath(QStringLiteral("gone.bin")),
                                 endpointOf(recording), _context.get());
    QTRY_COMPARE_WITH_TIMEOUT(refused->calls + missing->calls, 2, patienceMs);
    QVERIFY(!refused->delivered && !missing->delivered);
    QCOMPARE(log.lines(), QStringList());
  }

  // A connection attempt that gets no answer (the generator's listen queue is full, so the system
  // drops the attempt) ends at the endpoint's limit, named as a timeout.
  void unansweredConnectionTimesOut() {
    QTcpServer full;
    full.setListenBacklogSize(0);
    QVERIFY(full.listen(QHostAddress::LocalHost));
    full.pauseAccepting();
    QTcpSocket filler;  // takes the one place in the listen queue
    filler.connectToHost(QHostAddress::LocalHost, full.serverPort());
    QVERIFY(filler.waitForConnected(patienceMs));
    const LogCapture log;
    showLinkDiagnostics(true);
    const GeneratorEndpoint endpoint{QHostAddress(QHostAddress::LocalHost), full.serverPort(),
                                     std::chrono::milliseconds(300)};
    const auto outcome = deliver(writeFile(QStringLiteral("w.bin"), "w"), endpoint, _context.get());
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, patienceMs);
    QVERIFY(!outcome->delivered);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().contains(u" - timeout: "), qPrintable(log.lines().first()));
  }

  // Only in a private network namespace with no interface up (the test command runs it so):
  // there the generator's own address has no route, and nothing can leave the machine.
  void unreachableGeneratorIsNamedNoRoute() {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
      if (interface.flags().testFlag(QNetworkInterface::IsUp))
        QSKIP("runs only where no network interface is up (unshare -rn)");
    const LogCapture log;
    showLinkDiagnostics(true);
    const auto outcome =
        deliver(writeFile(QStringLiteral("w.bin"), "w"), fixedGeneratorEndpoint(), _context.get());
    QCOMPARE(outcome->calls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, patienceMs);
    QVERIFY(!outcome->delivered);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().contains(u"to 169.254.78.90:7890 - no route: "),
             qPrintable(log.lines().first()));
  }

  // The generator may close its own side at once, or say something and then close it: every byte
  // still arrives, and the delivery succeeds.
  void generatorClosingItsOwnSideGetsEveryByte_data() {
    QTest::addColumn<Behaviour>("behaviour");
    QTest::newRow("closes its side at once") << Behaviour::HalfCloseAtOnce;
    QTest::newRow("sends some bytes, then closes its side") << Behaviour::ReplyThenHalfClose;
  }
  void generatorClosingItsOwnSideGetsEveryByte() {
    QFETCH(Behaviour, behaviour);
    const QByteArray bytes = varied(moreThanSocketBuffers);
    const QString path = writeFile(QStringLiteral("big.bin"), bytes);
    StandInGenerator generator(behaviour);
    QVERIFY2(generator.start(QHostAddress::LocalHost), qPrintable(generator.errorString()));
    const auto outcome = deliver(path, endpointOf(generator), _context.get());
    QTRY_COMPARE_WITH_TIMEOUT(generator.streams().size() + generator.losses().size(), 1,
                              patienceMs);
    QCOMPARE(generator.losses(), QStringList());
    QCOMPARE(generator.streams().first().size(), bytes.size());
    QVERIFY(generator.streams().first() == bytes);
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, patienceMs);
    QVERIFY(outcome->delivered);
  }

  // Delivered means handed to the system whole, not acknowledged by the peer: a small waveform
  // is delivered to a peer that never reads, a large one is not, and fails when the peer goes.
  void countsAsDeliveredOnlyOnceAllBytesAreHandedOver() {
    const QString small = writeFile(QStringLiteral("small.bin"), varied(1024));
    const QString big = writeFile(QStringLiteral("big.bin"), varied(moreThanSocketBuffers));
    auto generator = std::make_unique<StandInGenerator>(Behaviour::NeverRead);
    QVERIFY2(generator->start(QHostAddress::LocalHost), qPrintable(generator->errorString()));

    const auto smallOutcome = deliver(small, endpointOf(*generator), _context.get());
    QTRY_COMPARE_WITH_TIMEOUT(smallOutcome->calls, 1, patienceMs);
    QVERIFY(smallOutcome->delivered);

    const auto bigOutcome = deliver(big, endpointOf(*generator), _context.get());
    QTRY_COMPARE_WITH_TIMEOUT(generator->connectionCount(), 2, patienceMs);
    QCOMPARE(bigOutcome->calls, 0);
    generator.reset();  // resets the connections it never read
    QTRY_COMPARE_WITH_TIMEOUT(bigOutcome->calls, 1, patienceMs);
    QVERIFY(!bigOutcome->delivered);
  }

  // Each waveform travels on a connection of its own, and the next may follow at once.
  void opensOneConnectionPerSend() {
    const QList<QByteArray> waveforms = {varied(3000), QByteArray("second"), varied(70000)};
    StandInGenerator generator;
    QVERIFY2(generator.start(QHostAddress::LocalHost), qPrintable(generator.errorString()));
    for (qsizetype i = 0; i < waveforms.size(); ++i) {
      const QString path = writeFile(QStringLiteral("w%1.bin").arg(i), waveforms[i]);
      const auto outcome = deliver(path, endpointOf(generator), _context.get());
      QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, patienceMs);
      QVERIFY(outcome->delivered);
    }
    QTRY_COMPARE_WITH_TIMEOUT(generator.streams().size(), waveforms.size(), patienceMs);
    QCOMPARE(generator.connectionCount(), waveforms.size());
    QCOMPARE(generator.streams(), waveforms);
  }

  // A caller that has gone away hears nothing; the deliveries of others go on.
  void callsNothingOnceTheContextIsGone() {
    const QString path = writeFile(QStringLiteral("w.bin"), varied(4096));
    StandInGenerator generator;
    QVERIFY2(generator.start(QHostAddress::LocalHost), qPrintable(generator.errorString()));
    auto gone = std::make_unique<QObject>();
    const auto orphaned = deliver(path, endpointOf(generator), gone.get());
    gone.reset();

    const auto later = deliver(path, endpointOf(generator), _context.get());
    QTRY_COMPARE_WITH_TIMEOUT(later->calls, 1, patienceMs);
    QVERIFY(later->delivered);
    QCOMPARE(orphaned->calls, 0);
  }

 private:
  QString writeFile(const QString& relativePath, const QByteArray& bytes) {
    const QString path = _folder.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
      qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
  }

  // Takes the next `count` bytes of a send from the accepted connection `descriptor` as they
  // arrive, and no more: the rest of a large file stays held back by the system's full buffers
  // until the test reads again. Fewer if the stream ends or breaks, or if nothing arrives for
  // patienceMs.
  static QByteArray takeBytes(NativeSocket::Descriptor descriptor, qsizetype count) {
    QByteArray bytes(count, Qt::Uninitialized);
    if (!NativeSocket::makeNonBlocking(descriptor))
      return {};
    qsizetype taken = 0;
    QDeadlineTimer silence(patienceMs);
    while (taken < count && !silence.hasExpired()) {
      const qint64 n = NativeSocket::receive(descriptor, bytes.data() + taken, count - taken);
      if (n == 0 || n == NativeSocket::failed)
        break;
      if (n > 0) {
        taken += n;
        silence.setRemainingTime(patienceMs);
      } else {
        QTest::qWait(5);
      }
    }
    return bytes.first(taken);
  }

#ifdef Q_OS_UNIX
  // Writes all of `bytes` into a pipe opened without blocking, while the event loop goes on and
  // the delivery's sending thread reads the other end; false if that takes longer than patienceMs.
  static bool writeToPipe(int pipe, QByteArrayView bytes) {
    QDeadlineTimer deadline(patienceMs);
    while (!bytes.isEmpty() && !deadline.hasExpired()) {
      const ssize_t count = ::write(pipe, bytes.data(), size_t(bytes.size()));
      if (count > 0)
        bytes = bytes.sliced(count);
      else if (count < 0 && errno != EAGAIN && errno != EINTR)
        return false;
      else
        QTest::qWait(1);
    }
    return bytes.isEmpty();
  }
#endif

  static GeneratorEndpoint endpointOf(const StandInGenerator& generator) {
    return {QHostAddress(QHostAddress::LocalHost), generator.port()};
  }

  const QString _startFolder = QDir::currentPath();
  QTemporaryDir _folder;
  std::unique_ptr<QObject> _context;
};

QTEST_GUILESS_MAIN(TestWaveformDelivery)
#include "tst_waveform_delivery.moc"
