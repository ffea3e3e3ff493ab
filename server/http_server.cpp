#include "http_server.h"

#include "define.h"
#include "failure.h"
#include "http_connection.h"
#include "index_handler.h"
#include "later.h"

#include <QCoreApplication>
#include <exception>

namespace {

bool isBindError(QAbstractSocket::SocketError error) {
  return error == QAbstractSocket::AddressInUseError ||
         error == QAbstractSocket::SocketAccessError ||
         error == QAbstractSocket::SocketAddressNotAvailableError;
}
}  // namespace

void startHttpServer(FolderLookup libraryFolder) {
  auto* server = new HttpServer(programRoutes(std::move(libraryFolder)), ServerLimits(),
                                ServerLog::standardStreams(), QCoreApplication::instance());
  later(server, [server] {
    try {
      server->listen(QHostAddress(QHostAddress::AnyIPv4), uploadServerPort);
    } catch (const std::exception& error) {
      qCritical("The upload server is not running: %s", error.what());
      server->deleteLater();
    }
  });
}

RouteTable programRoutes(FolderLookup libraryFolder) {
  RouteTable routes;
  routes.get("/", indexHandler);
  routes.post("/upload",
              [libraryFolder = std::move(libraryFolder)] { return uploadHandler(libraryFolder); });
  return routes;
}

HttpServer::HttpServer(RouteTable routes, ServerLimits limits, ServerLog log, QObject* parent)
    : QObject(parent),
      _routes(std::move(routes)),
      _limits(limits),
      _log(log),
      _slots(limits.maxConnections, limits.maxConnectionsPerAddress) {
  connect(&_listener, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
}

void HttpServer::listen(const QHostAddress& address, quint16 port) {
  if (_listener.listen(address, port))
    return;
  const QString where = address.toString() + u':' + QString::number(port);
  fail(isBindError(_listener.serverError()) ? "cannot bind" : "cannot listen on", where,
       _listener.errorString());
}

quint16 HttpServer::port() const { return _listener.serverPort(); }

void HttpServer::acceptPending() {
  while (!_slots.full() && _listener.hasWaiting()) {
    const NativeSocket::Descriptor descriptor = _listener.takeWaiting();
    const QHostAddress peer = NativeSocket::peerAddress(descriptor);
    if (!_slots.take(peer)) {
      NativeSocket::close(descriptor);  // this address holds its share already
      continue;
    }
    auto* connection = new HttpConnection(descriptor, _routes, _limits, _log, this);
    connect(connection, &QObject::destroyed, this, [this, peer] {
      _slots.release(peer);
      _listener.resumeAccepting();
      acceptPending();
    });
  }
  if (_slots.full())
    _listener.pauseAccepting();
}
