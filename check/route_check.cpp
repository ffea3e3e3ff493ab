/*
 * Finds out how the system would reach the generator without sending it anything. The kernel is
 * asked which source address it would use, that address is matched to an interface for the
 * message, and the check passes only when the address is link-local. No route at all and a route
 * through another network give separate messages.
 */
#include "route_check.h"

#include <QNetworkInterface>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// RFC 3927's block: a generator with a link-local address answers only on its own link.
bool isLinkLocal(const QHostAddress& address) {
  return address.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16);
}

// The first match wins; the fallback is worded to fit the caller's "%1 from %2".
QString interfaceHolding(const QHostAddress& address) {
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
    for (const QNetworkAddressEntry& entry : interface.addressEntries())
      if (entry.ip() == address)
        return interface.name();
  return QStringLiteral("an interface that was not found");
}

// The system's choice of source address for a datagram to `target`; connecting a datagram socket
// sends nothing but routes it. Empty, with errno set, when there is no route.
std::optional<QHostAddress> sourceAddressFor(const QHostAddress& target, quint16 port) {
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket < 0)
    return std::nullopt;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(target.toIPv4Address());
  sockaddr_in from{};
  socklen_t fromSize = sizeof from;
  // A failed connect() skips getsockname(), so errno stays that of the call that failed.
  const bool routed = ::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                      ::getsockname(socket, reinterpret_cast<sockaddr*>(&from), &fromSize) == 0;
  // close() may overwrite errno, which the caller puts into its message.
  const int error = errno;
  ::close(socket);
  errno = error;
  if (!routed)
    return std::nullopt;
  return QHostAddress(ntohl(from.sin_addr.s_addr));
}
}  // namespace

CheckLine checkRouteTo(const QHostAddress& generator, quint16 port) {
  const QString target = generator.toString();
  const std::optional<QHostAddress> source = sourceAddressFor(generator, port);
  if (!source)
    return {false, QStringLiteral("no route to %1 (%2): no connection of this board has an "
                                  "address in 169.254.0.0/16")
                       .arg(target, QString::fromLocal8Bit(std::strerror(errno)))};
  const QString through =
      QStringLiteral("%1 from %2").arg(interfaceHolding(*source), source->toString());
  if (!isLinkLocal(*source))
    return {false, QStringLiteral("%1 would be reached through %2, which is not a link-local "
                                  "address: the generator answers only from 169.254.0.0/16")
                       .arg(target, through)};
  return {true, QStringLiteral("%1 is reached through %2").arg(target, through)};
}
