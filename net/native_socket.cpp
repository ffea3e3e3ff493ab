#include "native_socket.h"

#include <climits>
#include <cstring>
#include <utility>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace NativeSocket {
namespace {
#ifdef Q_OS_WIN
using Handle = SOCKET;
constexpr int inProgress = WSAEWOULDBLOCK;
constexpr int noSignal = 0;
bool isWouldBlock(int error) { return error == WSAEWOULDBLOCK; }
#else
using Handle = int;
constexpr int inProgress = EINPROGRESS;
// A write to a connection the peer has reset must fail with an error, not kill the process.
#ifdef MSG_NOSIGNAL
constexpr int noSignal = MSG_NOSIGNAL;
#else
constexpr int noSignal = 0;
#endif
bool isWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }
#endif

Handle handleOf(Descriptor descriptor) { return static_cast<Handle>(descriptor); }

// The address in the system's form; its length, 0 for an address that is neither IPv4 nor IPv6.
socklen_t toSockaddr(const QHostAddress& address, quint16 port, sockaddr_storage& out) {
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

int lastError() {
#ifdef Q_OS_WIN
  return WSAGetLastError();
#else
  return errno;
#endif
}

bool makeNonBlocking(Descriptor descriptor) {
#ifdef Q_OS_WIN
  u_long on = 1;
  return ::ioctlsocket(handleOf(descriptor), FIONBIO, &on) == 0;
#else
  const int flags = ::fcntl(handleOf(descriptor), F_GETFL);
  return flags >= 0 && ::fcntl(handleOf(descriptor), F_SETFL, flags | O_NONBLOCK) == 0;
#endif
}

Opening beginConnect(const QHostAddress& address, quint16 port) {
  Opening opening;
  sockaddr_storage target;
  const socklen_t length = toSockaddr(address, port, target);
  if (length == 0) {
#ifdef Q_OS_WIN
    opening.error = WSAEAFNOSUPPORT;
#else
    opening.error = EAFNOSUPPORT;
#endif
    return opening;
  }
  int type = SOCK_STREAM;
#ifdef SOCK_CLOEXEC
  type |= SOCK_CLOEXEC;
#endif
  const Handle handle = ::socket(target.ss_family, type, 0);
#ifdef Q_OS_WIN
  if (handle == INVALID_SOCKET) {
#else
  if (handle < 0) {
#endif
    opening.error = lastError();
    return opening;
  }
  opening.descriptor = Descriptor(handle);
  if (!makeNonBlocking(opening.descriptor)) {
    opening.error = lastError();
    close(std::exchange(opening.descriptor, invalid));
    return opening;
  }
  if (::connect(handle, reinterpret_cast<const sockaddr*>(&target), length) == 0) {
    opening.connected = true;
    return opening;
  }
  const int error = lastError();
  if (error != inProgress) {
    opening.error = error;
    close(std::exchange(opening.descriptor, invalid));
  }
  return opening;
}

#ifdef Q_OS_WIN
bool connectSettled(Descriptor descriptor) {
  // A connection made shows the socket writable, one that failed shows it among the exceptions.
  fd_set writable;
  fd_set exceptions;
  FD_ZERO(&writable);
  FD_ZERO(&exceptions);
  FD_SET(handleOf(descriptor), &writable);
  FD_SET(handleOf(descriptor), &exceptions);
  timeval now{};
  return ::select(0, nullptr, &writable, &exceptions, &now) > 0;
}

bool receivable(Descriptor descriptor) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(handleOf(descriptor), &readable);
  timeval now{};
  return ::select(0, &readable, nullptr, nullptr, &now) > 0;
}
#endif

int connectOutcome(Descriptor descriptor) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(handleOf(descriptor), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                   &length) != 0)
    return lastError();
  return error;
}

qint64 receive(Descriptor descriptor, char* into, qint64 capacity) {
#ifdef Q_OS_WIN
  const int count = ::recv(handleOf(descriptor), into, int(qMin<qint64>(capacity, INT_MAX)), 0);
#else
  const ssize_t count = ::recv(handleOf(descriptor), into, size_t(capacity), 0);
#endif
  if (count >= 0)
    return count;
  return isWouldBlock(lastError()) ? wouldBlock : failed;
}

qint64 send(Descriptor descriptor, const char* from, qint64 size) {
#ifdef Q_OS_WIN
  const int count = ::send(handleOf(descriptor), from, int(qMin<qint64>(size, INT_MAX)), noSignal);
#else
  const ssize_t count = ::send(handleOf(descriptor), from, size_t(size), noSignal);
#endif
  if (count >= 0)
    return count;
  return isWouldBlock(lastError()) ? wouldBlock : failed;
}

bool shutdownSending(Descriptor descriptor) {
#ifdef Q_OS_WIN
  return ::shutdown(handleOf(descriptor), SD_SEND) == 0;
#else
  return ::shutdown(handleOf(descriptor), SHUT_WR) == 0;
#endif
}

void resetOnClose(Descriptor descriptor) {
  linger immediately{};
  immediately.l_onoff = 1;
  immediately.l_linger = 0;
  ::setsockopt(handleOf(descriptor), SOL_SOCKET, SO_LINGER,
               reinterpret_cast<const char*>(&immediately), sizeof immediately);
}

void close(Descriptor descriptor) {
#ifdef Q_OS_WIN
  ::closesocket(handleOf(descriptor));
#else
  ::close(handleOf(descriptor));
#endif
}

QHostAddress peerAddress(Descriptor descriptor) {
  sockaddr_storage address;
  socklen_t length = sizeof address;
  if (::getpeername(handleOf(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return {};
  return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

Failure errorOf(int systemError) {
  Failure error{FailureKind::Other, qt_error_string(systemError)};
  switch (systemError) {
#ifdef Q_OS_WIN
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
#else
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EADDRNOTAVAIL:
#endif
      error.kind = FailureKind::NoRoute;
      break;
#ifdef Q_OS_WIN
    case WSAECONNREFUSED:
#else
    case ECONNREFUSED:
#endif
      error.kind = FailureKind::Refused;
      break;
#ifdef Q_OS_WIN
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
#else
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
#endif
      error.kind = FailureKind::Reset;
      break;
#ifdef Q_OS_WIN
    case WSAETIMEDOUT:
#else
    case ETIMEDOUT:
#endif
      error.kind = FailureKind::TimedOut;
      break;
    default:
      break;
  }
  return error;
}

}  // namespace NativeSocket
