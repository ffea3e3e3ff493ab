/*
 * Opens a connection in steps that never wait: the address is put into the system's form, a socket
 * is made and set non-blocking, and connect() is started on it. The caller gets a descriptor that
 * is connected or still in progress, or an error and no descriptor. An attempt in progress is
 * settled later by connectOutcome(), once the socket turns writable.
 */
#include "native_socket.h"

#include "socket_system.h"

#include <cstring>
#include <utility>

// What every system does alike, in the names socket_system.h gives it; what differs is in
// posix/native_socket.cpp and windows/native_socket.cpp.
namespace NativeSocket {
namespace {
using SocketSystem::Handle;
using SocketSystem::handleOf;

// The address in the system's form; its length, 0 for an address that is neither IPv4 nor IPv6.
socklen_t toSockaddr(const QHostAddress& address, quint16 port, sockaddr_storage& out) {
  // Cleared first, so the fields not set below, such as the IPv6 flow label, reach the system as
  // zero.
  std::memset(&out, 0, sizeof out);
  if (address.protocol() == QAbstractSocket::IPv4Protocol) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(out);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    v4.sin_addr.s_addr = htonl(address.toIPv4Address());
    return sizeof v4;
  }
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(out);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(&v6.sin6_addr, bytes.c, sizeof bytes.c);
    v6.sin6_scope_id = address.scopeId().toUInt();
    return sizeof v6;
  }
  return 0;
}
}  // namespace

Opening beginConnect(const QHostAddress& address, quint16 port) {
  Opening opening;
  sockaddr_storage target;
  const socklen_t length = toSockaddr(address, port, target);
  if (length == 0) {
    opening.error = SocketSystem::unsupportedFamily;
    return opening;
  }
  const Handle handle = ::socket(target.ss_family, SocketSystem::streamType, 0);
  if (handle == SocketSystem::invalidHandle) {
    opening.error = lastError();
    return opening;
  }
  opening.descriptor = Descriptor(handle);
  if (!makeNonBlocking(opening.descriptor)) {
    // The error is read before close(), which could overwrite it; the exchange leaves `invalid` in
    // the result, so the caller never holds a closed descriptor.
    opening.error = lastError();
    close(std::exchange(opening.descriptor, invalid));
    return opening;
  }
  if (::connect(handle, reinterpret_cast<const sockaddr*>(&target), length) == 0) {
    opening.connected = true;
    return opening;
  }
  const int error = lastError();
  // An attempt in progress is no failure: it returns with the descriptor open, `connected` false
  // and `error` 0.
  if (error != SocketSystem::inProgress) {
    opening.error = error;
    close(std::exchange(opening.descriptor, invalid));
  }
  return opening;
}

// Reading SO_ERROR also clears it, so ask once per attempt: a second call could answer 0 after a
// failure.
int connectOutcome(Descriptor descriptor) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(handleOf(descriptor), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                   &length) != 0)
    return lastError();
  return error;
}

void resetOnClose(Descriptor descriptor) {
  linger immediately{};
  immediately.l_onoff = 1;
  // Lingering switched on with zero seconds makes close() discard unsent bytes and send a reset.
  immediately.l_linger = 0;
  ::setsockopt(handleOf(descriptor), SOL_SOCKET, SO_LINGER,
               reinterpret_cast<const char*>(&immediately), sizeof immediately);
}

// A null address when the system names no peer, as on a socket not connected.
QHostAddress peerAddress(Descriptor descriptor) {
  sockaddr_storage address;
  socklen_t length = sizeof address;
  if (::getpeername(handleOf(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return {};
  return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

}  // namespace NativeSocket
