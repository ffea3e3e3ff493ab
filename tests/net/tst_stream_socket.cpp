// The connection layer's writing against a peer that reads on a thread of its own, as fast as it
// can, so that the system goes on taking bytes until a turn of the event loop has used its time.
#include "descriptor_listener.h"
#include "stream_socket.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

class StreamSocketTest : public QObject {
  Q_OBJECT
 private slots:
  // A block far larger than the system's buffers goes out whole, over turns that are cut when
  // their time is up and over turns that end because the buffer is full.
  void largeBlockReachesAFastReaderWhole() {
    DescriptorListener listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QObject context;
    StreamSocket* socket =
        StreamSocket::connectTo(QHostAddress(QHostAddress::LocalHost), listener.serverPort(),
                                std::chrono::seconds(10), &context);
    QSignalSpy connected(socket, &StreamSocket::connected);
    QVERIFY(connected.wait(10'000));
    QTRY_VERIFY(listener.hasWaiting());
    const NativeSocket::Descriptor peer = listener.takeWaiting();

    // The same block several times over: each round ends in a turn that the full buffer cuts short.
    constexpr int rounds = 6;
    const QByteArray block(qint64(128) << 20, 'w');
    constexpr qint64 size = rounds * (qint64(128) << 20);
    std::atomic<qint64> received{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      std::vector<char> buffer(1 << 20);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!stop && received < size && std::chrono::steady_clock::now() < deadline) {
        const qint64 count = NativeSocket::receive(peer, buffer.data(), qint64(buffer.size()));
        if (count > 0)
          received += count;
        else if (count == 0 || count == NativeSocket::failed)
          break;
        else
          std::this_thread::yield();
      }
    });
    // However the checks below end, the reader stops: a reader still waiting sees the end of
    // the stream once the socket closes.
    const auto stopReader = qScopeGuard([&] {
      stop = true;
      socket->close();
      reader.join();
      NativeSocket::close(peer);
    });
    QSignalSpy allWritten(socket, &StreamSocket::allWritten);
    for (int round = 0; round < rounds; ++round) {
      socket->write(block);
      QVERIFY2(allWritten.wait(30'000),
               qPrintable(QStringLiteral("round %1 never flushed").arg(round)));
    }
    QCOMPARE(socket->unsent(), qint64(0));
    QTRY_COMPARE_WITH_TIMEOUT(received.load(), size, 30'000);
  }

  // How the peer went is told however the system's notifiers tell it: an attempt nobody listens
  // for is refused, a peer that goes while this side's buffer is full resets the connection, a
  // peer that closed the connection before its end was watched for ends the stream after all it
  // sent (also once this side has closed its own sending), and a reset that came while nothing
  // was watched is told by the next read or write.
  void aPeerThatGoesIsNoticed_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("failure");  // failed() with `reason`, or else endOfStream()
    QTest::addColumn<FailureKind>("reason");
    // Where the system's receive reports a reset as the end of the stream (Wine's does), that end
    // tells it as well.
    QTest::addColumn<bool>("orEnd");
    QTest::newRow("nobody listens: refused")
        << QStringLiteral("bound, not listening") << true << FailureKind::Refused << false;
    QTest::newRow("goes while the buffer is full: reset")
        << QStringLiteral("never reads, then goes") << true << FailureKind::Reset << false;
    QTest::newRow("closed before its end is watched for: end of stream")
        << QStringLiteral("sends, closes") << false << FailureKind::Other << false;
    QTest::newRow("closed after this side's half-close, before its end is watched for: end")
        << QStringLiteral("sends, closes after the half-close") << false << FailureKind::Other
        << false;
    QTest::newRow("reset before its end is watched for: reset")
        << QStringLiteral("resets, then is read") << true << FailureKind::Reset << true;
    QTest::newRow("reset while nothing is watched: the next write fails")
        << QStringLiteral("resets, then is written to") << true << FailureKind::Reset << false;
  }
  void aPeerThatGoesIsNoticed() {
    QFETCH(QString, peer);
    QFETCH(bool, failure);
    QFETCH(FailureKind, reason);
    QFETCH(bool, orEnd);
    QObject context;
    if (peer == u"bound, not listening") {
      QTcpSocket portHolder;
      QVERIFY(portHolder.bind(QHostAddress::LocalHost));
      StreamSocket* socket =
          StreamSocket::connectTo(QHostAddress(QHostAddress::LocalHost), portHolder.localPort(),
                                  std::chrono::seconds(60), &context);
      std::optional<FailureKind> failed;
      connect(socket, &StreamSocket::failed, &context,
              [&failed](const Failure& error) { failed = error.kind; });
      QTRY_VERIFY_WITH_TIMEOUT(failed, 30'000);
      QCOMPARE(*failed, reason);
      return;
    }
    DescriptorListener listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    StreamSocket* socket =
        StreamSocket::connectTo(QHostAddress(QHostAddress::LocalHost), listener.serverPort(),
                                std::chrono::seconds(10), &context);
    QSignalSpy connected(socket, &StreamSocket::connected);
    QVERIFY(connected.wait(10'000));
    QTRY_VERIFY(listener.hasWaiting());
    NativeSocket::Descriptor accepted = listener.takeWaiting();
    const auto closeAccepted = qScopeGuard([&accepted] {
      if (accepted != NativeSocket::invalid)
        NativeSocket::close(accepted);
    });
    std::vector<FailureKind> failures;
    connect(socket, &StreamSocket::failed, &context,
            [&failures](const Failure& error) { failures.push_back(error.kind); });
    QSignalSpy ended(socket, &StreamSocket::endOfStream);
    qint64 sent = 0;
    qint64 received = 0;
    connect(socket, &StreamSocket::received, &context,
            [&received](QByteArrayView bytes) { received += bytes.size(); });
    const bool peerSends = peer.startsWith(u"sends, closes");
    if (peer == u"sends, closes after the half-close")
      QVERIFY(!socket->finishSending());
    if (peer == u"never reads, then goes") {
      socket->write(QByteArray(qint64(64) << 20, 'w'));
      QTRY_VERIFY_WITH_TIMEOUT(socket->unsent() < (qint64(64) << 20), 10'000);
      QTest::qWait(200);  // the buffer fills
      QVERIFY(socket->unsent() > 0);
      NativeSocket::resetOnClose(accepted);
    } else if (peerSends) {
      // What the peer said, and its end, arrive well before they are watched for.
      QVERIFY(NativeSocket::makeNonBlocking(accepted));
      const QByteArray part(1 << 16, 'p');
      qint64 count = 0;
      while ((count = NativeSocket::send(accepted, part.constData(), part.size())) > 0)
        sent += count;
      QTest::qWait(200);
    } else {
      NativeSocket::resetOnClose(accepted);
    }
    NativeSocket::close(std::exchange(accepted, NativeSocket::invalid));
    if (peer != u"never reads, then goes")
      QTest::qWait(200);  // the end arrives while nothing is watched
    if (peer == u"resets, then is written to")
      socket->write(QByteArray(1 << 16, 'w'));
    // A connection that is only written to hears of the reset from its writing alone.
    socket->watchReading(peerSends || peer == u"resets, then is read");
    QTRY_VERIFY_WITH_TIMEOUT(!failures.empty() || !ended.isEmpty(), 30'000);
    const bool toldFailure = failure && !(orEnd && !ended.isEmpty());
    QCOMPARE(ended.size(), toldFailure ? 0 : 1);
    QCOMPARE(failures, toldFailure ? std::vector{reason} : std::vector<FailureKind>());
    if (peerSends)
      QCOMPARE(received, sent);
  }
};

QTEST_GUILESS_MAIN(StreamSocketTest)
#include "tst_stream_socket.moc"
