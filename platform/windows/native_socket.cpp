/*
 * Makes the socket calls through Winsock and gives transfers one form of result: a byte count,
 * wouldBlock or failed. The reason for a failure stays in Winsock's per-thread error, which
 * lastError() reads and errorOf() turns into a Failure, so it must be read on the same thread
 * before another socket call.
 */
#include "native_socket.h"

#include "socket_system.h"

#include <climits>

// The Winsock answers to what differs between the systems; the rest is in ../native_socket.cpp.
namespace NativeSocket {
namespace {
using SocketSystem::handleOf;
// Winsock counts a call's bytes in an int.
int callSize(qint64 size) { return int(qMin<qint64>(size, INT_MAX)); }
}  // namespace

int lastError() { return WSAGetLastError(); }

bool makeNonBlocking(Descriptor descriptor) {
  u_long on = 1;
  return ::ioctlsocket(handleOf(descriptor), FIONBIO, &on) == 0;
}

qint64 receive(Descriptor descriptor, char* into, qint64 capacity) {
  const int count = ::recv(handleOf(descriptor), into, callSize(capacity), 0);
  // 0 passes through as a count: the peer has ended its sending, or `capacity` was 0.
  if (count >= 0)
    return count;
  return lastError() == WSAEWOULDBLOCK ? wouldBlock : failed;
}

qint64 send(Descriptor descriptor, const char* from, qint64 size) {
  // A size above INT_MAX is cut to it: of 3,000,000,000 bytes at most 2,147,483,647 go in one
  // call, and the count tells how far it got.
  const int count = ::send(handleOf(descriptor), from, callSize(size), 0);
  if (count >= 0)
    return count;
  return lastError() == WSAEWOULDBLOCK ? wouldBlock : failed;
}

bool shutdownSending(Descriptor descriptor) {
  return ::shutdown(handleOf(descriptor), SD_SEND) == 0;
}

void close(Descriptor descriptor) { ::closesocket(handleOf(descriptor)); }

Failure errorOf(int systemError) {
  Failure error{FailureKind::Other, qt_error_string(systemError)};
  switch (systemError) {
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
      error.kind = FailureKind::NoRoute;
      break;
    case WSAECONNREFUSED:
      error.kind = FailureKind::Refused;
      break;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
      error.kind = FailureKind::Reset;
      break;
    case WSAETIMEDOUT:
      error.kind = FailureKind::TimedOut;
      break;
    default:
      break;
  }
  return error;
}

}  // namespace NativeSocket
