#pragma once

#include "client_slots.h"
#include "routing.h"
#include "server_limits.h"
#include "server_log.h"
#include "upload_handler.h"

#include "descriptor_listener.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <functional>

// Builds the program's routes, with uploads stored in the folder the lookup names by the upload
// writer thread `writer` and taken by this machine's names, and binds the upload server to port
// 8080 of every IPv4 interface once the event loop runs; the caller does not wait. A bind that
// fails is written to the error log and the program runs on without the server; nothing retries.
// `listening` is told, once, on the loop, whether the server listens.
void startHttpServer(FolderLookup libraryFolder, QThreadPool& writer,
                     std::function<void(bool listening)> listening);

// The program's route table: the upload page at "/" (GET and HEAD), the upload at POST "/upload"
// into the folder the lookup names, written by `writer`, taken by the server's `names`.
[[nodiscard]] RouteTable programRoutes(FolderLookup libraryFolder, QThreadPool& writer,
                                       ServerNames names);

// Accepts HTTP clients on one address and gives each its connection, up to the connection limit
// and each client address's share of it. A client's connections beyond its share wait their turn
// unread, within bounds and a deadline; beyond those, or past it, the client is told to come
// back later. Nothing stops it: it lives as long as its parent.
class HttpServer final : public QObject {
  Q_OBJECT
 public:
  HttpServer(RouteTable routes, ServerLimits limits, ServerLog log, QObject* parent = nullptr);
  ~HttpServer() override;

  // Binds the address and port for this server alone. Fails through fail(), with a message that
  // tells a failed bind from a failed listen.
  void listen(const QHostAddress& address, quint16 port);
  [[nodiscard]] quint16 port() const;

 private:
  void acceptPending();
  void serve(NativeSocket::Descriptor descriptor, const QHostAddress& peer);
  void turnAway(NativeSocket::Descriptor descriptor);
  void turnAwayExpired();
  void watchHeldDeadline();

  DescriptorListener _listener;
  const RouteTable _routes;
  const ServerLimits _limits;
  const ServerLog _log;
  ClientSlots _slots;
  HeldClients _held;
  QTimer _heldDeadline;
  int _turningAway = 0;  // connections told to come back later whose requests are drained
};
