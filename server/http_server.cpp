/*
 * Runs the upload server: builds its routes, listens, and shares the connection slots out among
 * client addresses. An accepted socket is served when its address has a slot free, else held, else
 * turned away. When a served connection is destroyed, its slot goes first to a held connection of
 * the same address, and only then are new clients accepted. One timer, set to the earliest
 * deadline, turns away those held too long.
 */
#include "http_server.h"

#include "failure.h"
#include "http_connection.h"
#include "index_handler.h"
#include "later.h"
#include "upload_port.h"

#include <QCoreApplication>
#include <algorithm>
#include <exception>

namespace {

bool isBindError(QAbstractSocket::SocketError error) {
  return error == QAbstractSocket::AddressInUseError ||
         error == QAbstractSocket::SocketAccessError ||
         error == QAbstractSocket::SocketAddressNotAvailableError;
}
}  // namespace

void startHttpServer(FolderLookup libraryFolder, QThreadPool& writer,
                     std::function<void(bool listening)> listening) {
  auto* server =
      new HttpServer(programRoutes(std::move(libraryFolder), writer, ServerNames::ofThisMachine()),
                     ServerLimits(), ServerLog::standardStreams(), QCoreApplication::instance());
  later(server, [server, listening = std::move(listening)] {
    try {
      server->listen(QHostAddress(QHostAddress::AnyIPv4), uploadServerPort);
    } catch (const std::exception& error) {
      qCCritical(lcServer, "The upload server is not running: %s", error.what());
      server->deleteLater();
      listening(false);
      return;
    }
    listening(true);
  });
}

RouteTable programRoutes(FolderLookup libraryFolder, QThreadPool& writer, ServerNames names) {
  // This has to come before the lookup is moved into the upload route below.
  removeUploadLeftovers(libraryFolder, writer);
  RouteTable routes(std::move(names));
  routes.get("/", indexHandler);
  // The route keeps a reference to the writer, which must therefore outlive the route table.
  routes.post("/upload", [libraryFolder = std::move(libraryFolder), &writer] {
    return uploadHandler(libraryFolder, writer);
  });
  return routes;
}

HttpServer::HttpServer(RouteTable routes, ServerLimits limits, ServerLog log, QObject* parent)
    : QObject(parent),
      _routes(std::move(routes)),
      _limits(limits),
      _log(log),
      _slots(limits.maxConnections, limits.maxConnectionsPerAddress),
      _held(limits.maxHeldPerAddress, limits.maxHeldConnections) {
  connect(&_listener, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
  _heldDeadline.setSingleShot(true);
  connect(&_heldDeadline, &QTimer::timeout, this, &HttpServer::turnAwayExpired);
}

HttpServer::~HttpServer() {
  // No deadline lies after the greatest time point, so this empties the whole list. The held
  // descriptors have no connection object yet that would close them.
  for (NativeSocket::Descriptor descriptor;
       (descriptor = _held.takeExpired(HeldClients::Clock::time_point::max())) !=
       NativeSocket::invalid;)
    NativeSocket::close(descriptor);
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
    // Since the loop has just seen a free slot, a refusal here means that the address has used up
    // its share.
    if (_slots.take(peer))
      serve(descriptor, peer);
    else if (_held.hold(peer, descriptor, HeldClients::Clock::now() + _limits.heldTimeout))
      watchHeldDeadline();
    else
      turnAway(descriptor);  // this address holds its share, and has as many waiting as it may
  }
  if (_slots.full())
    _listener.pauseAccepting();
}

void HttpServer::serve(NativeSocket::Descriptor descriptor, const QHostAddress& peer) {
  auto* connection = new HttpConnection(descriptor, _routes, _limits, _log, this);
  // The connection deletes itself through the event loop, so even one whose socket fails in the
  // constructor is still there to be watched. The address is captured by value because the
  // connection is gone when the slot is released.
  connect(connection, &QObject::destroyed, this, [this, peer] {
    _slots.release(peer);
    // The slot it leaves goes to its address's connection that has waited longest.
    if (const NativeSocket::Descriptor next = _held.takeNext(peer); next != NativeSocket::invalid) {
      // This succeeds because the release above has just lowered both the total and this address's
      // count. The call stands outside the assertion, which release builds do not evaluate.
      [[maybe_unused]] const bool taken = _slots.take(peer);
      Q_ASSERT(taken);
      serve(next, peer);
      // The connection just taken out may have been the one the timer was set for.
      watchHeldDeadline();
    }
    // Accepting comes last, so that a newer client cannot take the slot meant for the held one. If
    // the slots are full again, acceptPending() pauses the listener once more.
    _listener.resumeAccepting();
    acceptPending();
  });
}

void HttpServer::turnAway(NativeSocket::Descriptor descriptor) {
  auto* connection = new HttpConnection(descriptor, _routes, _limits, _log, this);
  // Connections being turned away take no slot, so the draining ones have a limit of their own.
  // Beyond it the client still gets the reply, but its connection does not linger.
  const bool drain = _turningAway < _limits.maxTurningAway;
  if (drain) {
    ++_turningAway;
    connect(connection, &QObject::destroyed, this, [this] { --_turningAway; });
  }
  connection->turnAway(drain);
}

void HttpServer::turnAwayExpired() {
  // The time is read once, so connections that expire during the loop are left to the timer set
  // afterwards.
  const auto now = HeldClients::Clock::now();
  for (NativeSocket::Descriptor descriptor;
       (descriptor = _held.takeExpired(now)) != NativeSocket::invalid;)
    turnAway(descriptor);
  watchHeldDeadline();
}

void HttpServer::watchHeldDeadline() {
  const auto deadline = _held.nextDeadline();
  if (!deadline) {
    _heldDeadline.stop();
    return;
  }
  // Rounded up, since the timer counts whole milliseconds: with 0.4 ms left, rounding down to 0
  // would fire before the deadline and find nothing expired. A deadline already past gives a
  // negative rest, which is raised to 0.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - HeldClients::Clock::now());
  _heldDeadline.start(std::max(left, std::chrono::milliseconds(0)));
}
