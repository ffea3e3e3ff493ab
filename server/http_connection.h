#pragma once

#include "http_session.h"
#include "native_socket.h"

#include <QObject>
#include <QTimer>

class StreamSocket;
struct Failure;

// One accepted client: owns its socket, feeds the received bytes to its HTTP session, writes
// the session's replies, and ends the connection when it idles, stalls or is told to close. The
// client's end of stream means no more requests: the replies to those already received still go
// out, in order, before the connection closes. It deletes itself once the socket is closed.
class HttpConnection final : public QObject, private HttpSession::Transport {
  Q_OBJECT
 public:
  HttpConnection(NativeSocket::Descriptor descriptor, const RouteTable& routes,
                 const ServerLimits& limits, const ServerLog& log, QObject* parent);

  // Instead of serving the client, tells it to come back later and closes. With `drain`, what it
  // sends is read and dropped for the linger timeout first, as after any reply that closes, so
  // that it reads the answer rather than a reset.
  void turnAway(bool drain);

 private:
  // Where the connection stands; it only ever moves down this list.
  enum class Stage {
    Serving,    // requests are read and answered
    Finishing,  // no further request: the connection ends once what was sent has gone out
    Lingering,  // sending is shut; what the client still sends is read and dropped
    Ended,      // the socket is closed and the connection deletes itself
  };

  void send(const QByteArray& bytes) override;
  void closeAfterSending() override;
  [[nodiscard]] qint64 unsent() const override;
  void handlerWoke() override;

  void _onReceived(QByteArrayView bytes);
  void _onEndOfStream();
  void _onWritten();
  void _onFlushed();
  void _onFailed(const Failure& error);
  void _onTimeout();
  // Runs a step of the session; a failure that escapes it ends this connection, not the server.
  template <typename Step>
  void guarded(Step step);
  void lingerThenClose();
  void end();
  void updateReading();
  void restartTimer();

  StreamSocket* _socket;
  const ServerLimits& _limits;
  const ServerLog& _log;
  HttpSession _session;
  QTimer _timer;
  std::chrono::milliseconds _lingerTimeout;
  Stage _stage = Stage::Serving;
};
