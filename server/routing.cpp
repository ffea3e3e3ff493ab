/*
 * Keeps the route list and finds a request's route by a linear walk, so the route added first
 * wins. Routes that write are also checked against the server's names.
 */
#include "routing.h"

#include <stdexcept>

std::optional<Reply> RequestHandler::receiveBody(QByteArrayView) { return std::nullopt; }

// Reached when a handler has not answered earlier and does not override this.
std::optional<Reply> RequestHandler::endOfBody() {
  throw std::logic_error("the handler gave no reply");
}

void RouteTable::get(const QByteArray& path, const HandlerFactory& handler) {
  _routes.push_back({"HEAD", path, handler, &stripBody});
  _routes.push_back({"GET", path, handler});
}

void RouteTable::post(const QByteArray& path, const HandlerFactory& handler) {
  _routes.push_back({"POST", path, handler, nullptr, true});
}

// The pointer leads into the route list, so a later get or post may leave it dangling. The path is
// compared with case, unlike the method.
const Route* RouteTable::match(QByteArrayView method, QByteArrayView path) const {
  const QByteArray upperMethod = method.toByteArray().toUpper();
  for (const Route& route : _routes)
    if (route.method == upperMethod && route.path == path)
      return &route;
  return nullptr;
}

std::optional<WriteRefusal> RouteTable::refusal(const Route& route,
                                                const RequestRecord& request) const {
  if (!route.writes)
    return std::nullopt;
  return refusedWrite(request, _names);
}

Reply RouteTable::refusalReply(const WriteRefusal& refusal) const {
  return ::refusalReply(refusal, _names);
}
