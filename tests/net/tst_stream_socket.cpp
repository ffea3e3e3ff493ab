// The connection layer's writing against a peer that reads on a thread of its own, as fast as it
// can, so that the system goes on taking bytes until a turn of the event loop has used its time.
#include "descriptor_listener.h"
#include "stream_socket.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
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
};

QTEST_GUILESS_MAIN(StreamSocketTest)
#include "tst_stream_socket.moc"
