/*
 * Wraps the POSIX socket calls so that callers see a byte count, wouldBlock or failed instead of
 * errno. After a failure the caller takes the code from lastError() and turns it into a Failure
 * with errorOf(), before another system call can overwrite it.
 */
#include "native_socket.h"

#include "socket_system.h"

#include <fcntl.h>
#include <unistd.h>

// The POSIX answers to what differs between the systems; the rest is in ../native_socket.cpp.
namespace NativeSocket {
namespace {
// A write to a connection the peer has reset must fail with an error, not kill the process.
#ifdef MSG_NOSIGNAL
constexpr int noSignal = MSG_NOSIGNAL;
#else
constexpr int noSignal = 0;
#endif

// An interrupted call counts as would-block: nothing was transferred, and the caller tries again
// later.
bool isWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }
using SocketSystem::handleOf;
}  // namespace

int lastError() { return errno; }

bool makeNonBlocking(Descriptor descriptor) {
  // The present flags are read first, so that setting O_NONBLOCK keeps the others.
  const int flags = ::fcntl(handleOf(descriptor), F_GETFL);
  return flags >= 0 && ::fcntl(handleOf(descriptor), F_SETFL, flags | O_NONBLOCK) == 0;
}

qint64 receive(Descriptor descriptor, char* into, qint64 capacity) {
  const ssize_t count = ::recv(handleOf(descriptor), into, size_t(capacity), 0);
  if (count >= 0)
    return count;
  return isWouldBlock(lastError()) ? wouldBlock : failed;
}

qint64 send(Descriptor descriptor, const char* from, qint64 size) {
  const ssize_t count = ::send(handleOf(descriptor), from, size_t(size), noSignal);
  // The count may be less than `size`; the caller keeps the rest and sends it later.
  if (count >= 0)
    return count;
  return isWouldBlock(lastError()) ? wouldBlock : failed;
}

bool shutdownSending(Descriptor descriptor) {
  return ::shutdown(handleOf(descriptor), SHUT_WR) == 0;
}

void close(Descriptor descriptor) { ::close(handleOf(descriptor)); }

Failure errorOf(int systemError) {
  // A code not listed below keeps the kind Other, with the system's text.
  Failure error{FailureKind::Other, qt_error_string(systemError)};
  switch (systemError) {
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EADDRNOTAVAIL:
      error.kind = FailureKind::NoRoute;
      break;
    case ECONNREFUSED:
      error.kind = FailureKind::Refused;
      break;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
      error.kind = FailureKind::Reset;
      break;
    case ETIMEDOUT:
      error.kind = FailureKind::TimedOut;
      break;
    default:
      break;
  }
  return error;
}

}  // namespace NativeSocket
