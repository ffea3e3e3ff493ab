#pragma once

#include "reply.h"
#include "request_record.h"
#include "write_guard.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// How a failure travels in the server: a step that fails calls fail() (core/failure.h), and the
// connection's session catches the exception once: it logs the error record and block and answers
// with failedHandlerReply() (reply.h), unless a reply has gone out already. Work done off the loop
// (the upload writer) keeps its failure and fails with it on the loop, at the handler's next call.
// A request that breaks the protocol or a limit is no failure: it gets its own status.
//
// One request's handler: it sees the record first, then the body as it arrives, and answers
// once. Any step may throw instead; the server then answers as above.
// Once it has answered, the handler is destroyed and the rest of the body is dropped.
// A handler whose work goes on off the loop can hold the request up: while it is not ready, or
// once the body is complete and it has no answer yet, the connection reads no further, until the
// handler calls its wake-up (always in a later turn of the loop).
class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  // The reply, when the handler can answer without the body.
  [[nodiscard]] virtual std::optional<Reply> begin(const RequestRecord& request) = 0;
  // The next bytes of the body; a reply ends the request early.
  [[nodiscard]] virtual std::optional<Reply> receiveBody(QByteArrayView bytes);
  // False while the handler wants no more of the body for now.
  [[nodiscard]] virtual bool ready() const { return true; }
  // The body is complete: the reply, or none yet; after the wake-up it is asked again.
  [[nodiscard]] virtual std::optional<Reply> endOfBody();

  // Set by the server before begin().
  void setWakeUp(std::function<void()> wakeUp) { _wakeUp = std::move(wakeUp); }

 protected:
  [[nodiscard]] const std::function<void()>& wakeUp() const { return _wakeUp; }

 private:
  std::function<void()> _wakeUp;
};

using HandlerFactory = std::function<std::unique_ptr<RequestHandler>()>;
using ReplyFilter = Reply (*)(Reply);

struct Route {
  QByteArray method;  // upper case
  QByteArray path;    // matched exactly, query left out
  HandlerFactory handler;
  ReplyFilter filter = nullptr;  // applied to every reply of the handler
  bool writes = false;           // its requests change the library
};

// The server's fixed list of routes, walked in order, and who may use the routes that write.
class RouteTable {
 public:
  // Writes are taken by these names of the server, besides IP address literals and localhost.
  explicit RouteTable(ServerNames names = {}) : _names(std::move(names)) {}

  // Adds GET for the path and, just ahead of it, HEAD with the body-stripping filter.
  void get(const QByteArray& path, const HandlerFactory& handler);
  // A route that writes: its requests are refused when they come from another site's page or by
  // a name that is not the server's.
  void post(const QByteArray& path, const HandlerFactory& handler);

  // The first route whose method equals the request's method in upper case and whose path
  // equals the request's path; nullptr when none does.
  [[nodiscard]] const Route* match(QByteArrayView method, QByteArrayView path) const;
  // Why the request may not take the route it matched: nothing for one that does not write.
  [[nodiscard]] std::optional<WriteRefusal> refusal(const Route& route,
                                                    const RequestRecord& request) const;
  // The 403 for a refusal, which says why.
  [[nodiscard]] Reply refusalReply(const WriteRefusal& refusal) const;

 private:
  std::vector<Route> _routes;
  ServerNames _names;
};
