#pragma once

#include "failure.h"
#include "native_socket.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <deque>
#include <optional>

// One TCP connection on a descriptor of its own, driven by the event loop. Its two directions
// are independent: the peer's end of stream stops nothing but the reading, and this side can
// close its sending direction while it goes on reading. Signals come from the event loop, never
// from inside a call; a handler may close the socket or deleteLater() it, never delete it.
class StreamSocket final : public QObject {
  Q_OBJECT
 public:
  // Takes over a connected descriptor, such as one a listener accepted.
  StreamSocket(NativeSocket::Descriptor descriptor, QObject* parent);
  // Starts connecting to address:port: connected() or failed() follows, failed() with a timeout
  // once `limit` has passed without an answer.
  [[nodiscard]] static StreamSocket* connectTo(const QHostAddress& address, quint16 port,
                                               std::chrono::milliseconds limit, QObject* parent);
  ~StreamSocket() override;

  // While watched, what arrives is handed to received(), at most readChunkBytes a turn, and the
  // peer's end of stream to endOfStream(); after it nothing more is read.
  void watchReading(bool watch);
  [[nodiscard]] bool peerHasFinished() const { return _peerFinished; }

  // Queues bytes to go out after those queued before. The socket keeps a shared reference to
  // them, not a copy.
  void write(const QByteArray& bytes);
  // Bytes queued that the system has not taken yet.
  [[nodiscard]] qint64 unsent() const { return _unsent; }
  // The half-close, once nothing is unsent: the peer sees the end of the stream, and reading goes
  // on. The error when the system refuses it.
  [[nodiscard]] std::optional<Failure> finishSending();

  // Ends the connection at once, as orderly as the system allows.
  void close();
  // Ends the connection at once with a reset, so the peer sees it aborted and never a whole stream.
  void reset();
  [[nodiscard]] bool isOpen() const { return _descriptor != NativeSocket::invalid; }
  [[nodiscard]] QHostAddress peerAddress() const;
  // The system's descriptor, for a caller that writes to the connection itself while nothing is
  // queued and reading is not watched; invalid once closed.
  [[nodiscard]] NativeSocket::Descriptor descriptor() const { return _descriptor; }

  static constexpr qint64 readChunkBytes = 1 << 20;

 signals:
  void connected();
  void received(QByteArrayView bytes);
  void endOfStream();
  // The system took `count` more bytes; allWritten() follows when nothing is left unsent.
  void written(qint64 count);
  void allWritten();
  // The connection could not be opened or broke; the socket is closed, with a reset, when this is
  // emitted.
  void failed(const Failure& error);

 private:
  explicit StreamSocket(QObject* parent);
  void _adopt(NativeSocket::Descriptor descriptor);
  void _onConnectable();
  void _onReadable();
  void _onWritable();
  void _fail(const Failure& error);
  void _turnOn(QSocketNotifier& notifier);
  void _awaitBeyondNotices(QSocketNotifier& notifier);

  NativeSocket::Descriptor _descriptor = NativeSocket::invalid;
  QSocketNotifier _readNotifier{QSocketNotifier::Read};
  QSocketNotifier _writeNotifier{QSocketNotifier::Write};
  QTimer _connectDeadline;
  std::deque<QByteArray> _queue;
  qint64 _frontSent = 0;  // bytes of the queue's first block already taken by the system
  qint64 _unsent = 0;
  bool _connecting = false;
  bool _readingWatched = false;
  bool _peerFinished = false;
  bool _sendingFinished = false;  // finishSending() closed this side's sending
};
