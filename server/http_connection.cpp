#include "http_connection.h"

#include <QLoggingCategory>
#include <QTcpSocket>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

// Diagnostics only, shown when asked for (QT_LOGGING_RULES="vemradyne.*=true").
Q_LOGGING_CATEGORY(lcServer, "vemradyne.server", QtWarningMsg)

namespace {
// Bytes taken from the socket at a time: large enough for a fast upload, small enough that one
// turn of the event loop stays short.
constexpr qint64 readChunkBytes = 1 << 20;
// While more than this waits to be sent, no further request is read: a client that pipelines
// without reading cannot make the replies pile up.
constexpr qint64 unsentHighWater = 1 << 20;

void shutdownSending(QTcpSocket* socket) {
#ifdef Q_OS_WIN
  ::shutdown(SOCKET(socket->socketDescriptor()), SD_SEND);
#else
  ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
#endif
}
}  // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const RouteTable& routes,
                               const ServerLimits& limits, const ServerLog& log, QObject* parent)
    : QObject(parent),
      _socket(socket),
      _limits(limits),
      _log(log),
      _session(routes, limits, log, *this) {
  _socket->setParent(this);
  _socket->setReadBufferSize(readChunkBytes);
  _timer.setSingleShot(true);
  connect(&_timer, &QTimer::timeout, this, &HttpConnection::timedOut);
  connect(_socket, &QTcpSocket::readyRead, this, &HttpConnection::readReceived);
  connect(_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::written);
  connect(_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    if (error != QAbstractSocket::RemoteHostClosedError)
      qCDebug(lcServer) << "connection error:" << _socket->errorString();
  });
  connect(_socket, &QTcpSocket::disconnected, this, [this] {
    _timer.stop();
    guarded([this] { _session.peerClosed(); });
    deleteLater();
  });
  restartTimer();
  if (_socket->bytesAvailable() > 0)
    readReceived();
}

void HttpConnection::readReceived() {
  if (_lingering || _session.closing()) {
    _socket->readAll();  // drained unread, so that the client is not sent a reset
    return;
  }
  while (_socket->bytesAvailable() > 0 && !_session.closing() &&
         _socket->bytesToWrite() <= unsentHighWater)
    guarded([this] { _session.receive(_socket->read(readChunkBytes)); });
  restartTimer();
}

template <typename Step>
void HttpConnection::guarded(Step step) {
  try {
    step();
  } catch (...) {
    _log.asynchronousFailure(failureOf(std::current_exception(), "    at connection"));
    _socket->abort();
  }
}

void HttpConnection::written() {
  restartTimer();
  if (_socket->bytesToWrite() > 0)
    return;
  if (_closeWhenSent)
    lingerThenClose();
  else if (_socket->bytesAvailable() > 0)
    readReceived();
}

void HttpConnection::send(const QByteArray& bytes) {
  _socket->write(bytes);
}

void HttpConnection::closeAfterSending() {
  _closeWhenSent = true;
  if (_socket->bytesToWrite() == 0)
    QMetaObject::invokeMethod(this, &HttpConnection::lingerThenClose, Qt::QueuedConnection);
}

void HttpConnection::lingerThenClose() {
  if (_lingering || _socket->state() != QAbstractSocket::ConnectedState)
    return;
  _lingering = true;
  shutdownSending(_socket);
  _socket->readAll();
  _timer.start(_limits.lingerTimeout);
}

void HttpConnection::timedOut() {
  if (_lingering || _socket->bytesToWrite() > 0) {
    _socket->abort();
    return;
  }
  guarded([this] { _session.stalled(); });
}

void HttpConnection::restartTimer() {
  if (_lingering)
    return;
  _timer.start(_session.requestUnderWay() || _socket->bytesToWrite() > 0 ? _limits.stallTimeout
                                                                         : _limits.idleTimeout);
}
