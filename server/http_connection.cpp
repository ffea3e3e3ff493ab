#include "http_connection.h"

#include "later.h"
#include "stream_socket.h"

#include <algorithm>

namespace {
// While more than this waits to be sent, no further request is read: a client that pipelines
// without reading cannot make the replies pile up.
constexpr qint64 unsentHighWater = 1 << 20;
}  // namespace

HttpConnection::HttpConnection(NativeSocket::Descriptor descriptor, const RouteTable& routes,
                               const ServerLimits& limits, const ServerLog& log, QObject* parent)
    : QObject(parent),
      _socket(new StreamSocket(descriptor, this)),
      _limits(limits),
      _log(log),
      _session(routes, limits, log, *this),
      _lingerTimeout(limits.lingerTimeout) {
  _timer.setSingleShot(true);
  connect(&_timer, &QTimer::timeout, this, &HttpConnection::_onTimeout);
  connect(_socket, &StreamSocket::received, this, &HttpConnection::_onReceived);
  connect(_socket, &StreamSocket::endOfStream, this, &HttpConnection::_onEndOfStream);
  connect(_socket, &StreamSocket::written, this, &HttpConnection::_onWritten);
  connect(_socket, &StreamSocket::allWritten, this, &HttpConnection::_onFlushed);
  connect(_socket, &StreamSocket::failed, this, &HttpConnection::_onFailed);
  if (!_socket->isOpen()) {
    end();
    return;
  }
  restartTimer();
  updateReading();
}

void HttpConnection::turnAway(bool drain) {
  if (_stage != Stage::Serving)
    return;
  if (!drain)
    _lingerTimeout = std::chrono::milliseconds(0);
  guarded([this] { _session.turnAway(); });
}

void HttpConnection::_onReceived(QByteArrayView bytes) {
  // Once the last reply is decided, what the client still sends is drained unread, so that it is
  // not sent a reset before it has read the reply.
  if (_stage != Stage::Lingering && !_session.closing())
    guarded([&] { _session.receive(bytes); });
  restartTimer();
  updateReading();
}

void HttpConnection::_onEndOfStream() {
  if (_stage == Stage::Lingering) {
    end();
    return;
  }
  // No more requests: one cut short fails as when the client goes away, and the replies to
  // those already received go out before the connection closes.
  if (!_session.closing())
    guarded([this] { _session.peerClosed(); });
  // A reply the handler has still to give closes the connection itself once it is sent.
  if (!_session.waitingForHandler())
    closeAfterSending();
}

template <typename Step>
void HttpConnection::guarded(Step step) {
  try {
    step();
  } catch (...) {
    _log.asynchronousFailure(failureOf(std::current_exception(), "    at connection"));
    end();
  }
}

void HttpConnection::_onWritten() {
  restartTimer();
  updateReading();
}

void HttpConnection::_onFlushed() {
  if (_stage != Stage::Serving) {
    lingerThenClose();
    return;
  }
  guarded([this] { _session.resume(); });
  restartTimer();
  updateReading();
}

void HttpConnection::handlerWoke() {
  guarded([this] { _session.resumeHandler(); });
  restartTimer();
  updateReading();
}

void HttpConnection::_onFailed(const Failure& error) {
  qCDebug(lcServer).noquote() << "connection" << nameOf(error.kind) + u':' << error.message;
  _timer.stop();
  guarded([this] { _session.peerClosed(); });
  end();
}

void HttpConnection::send(const QByteArray& bytes) {
  _socket->write(bytes);
  updateReading();
}

qint64 HttpConnection::unsent() const { return _socket->unsent(); }

void HttpConnection::closeAfterSending() {
  if (_stage == Stage::Serving)
    _stage = Stage::Finishing;
  if (_socket->unsent() == 0)
    later(this, &HttpConnection::lingerThenClose);
}

// After the last reply the sending direction is shut, and what the client still sends is read
// and dropped until it closes its side too (at most the linger timeout). The connection ends at
// once when the client has closed its side already, or when the system refuses the half-close
// (finishSending() names the error then).
void HttpConnection::lingerThenClose() {
  if (_stage != Stage::Finishing)
    return;
  if (_socket->peerHasFinished() || _socket->finishSending().has_value()) {
    end();
    return;
  }
  _stage = Stage::Lingering;
  updateReading();
  _timer.start(_lingerTimeout);
}

void HttpConnection::end() {
  if (_stage == Stage::Ended)
    return;
  _stage = Stage::Ended;
  _timer.stop();
  _socket->close();
  deleteLater();
}

void HttpConnection::_onTimeout() {
  if (_stage == Stage::Lingering || _socket->unsent() > 0) {
    guarded([this] { _session.peerClosed(); });
    end();
    return;
  }
  guarded([this] { _session.stalled(); });
}

void HttpConnection::updateReading() {
  if (_stage == Stage::Ended)
    return;
  _socket->watchReading(_stage == Stage::Lingering || _session.closing() ||
                        (_socket->unsent() <= unsentHighWater && !_session.waitingForReader() &&
                         !_session.waitingForHandler()));
}

void HttpConnection::restartTimer() {
  if (_stage == Stage::Lingering || _stage == Stage::Ended)
    return;
  auto timeout = _session.requestUnderWay() || _socket->unsent() > 0 ? _limits.stallTimeout
                                                                     : _limits.idleTimeout;
  // A header that trickles in is cut at its deadline, however often its bytes come.
  if (const auto deadline = _session.headerDeadline()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    timeout = std::clamp(left, std::chrono::milliseconds(0), timeout);
  }
  _timer.start(timeout);
}
