#include "socket_wait.h"

#include <winsock2.h>

// select() leaves the socket's WSAAsyncSelect, on which its notifiers rest, as it was (where
// WSAEventSelect would cancel it). A broken connection shows among the exceptions.
SocketWait waitUntilWritable(qintptr descriptor, std::chrono::milliseconds limit) {
  const auto socket = static_cast<SOCKET>(descriptor);
  fd_set writable;
  fd_set exceptions;
  FD_ZERO(&writable);
  FD_ZERO(&exceptions);
  FD_SET(socket, &writable);
  FD_SET(socket, &exceptions);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  timeval wait{long(seconds.count()), long((limit - seconds).count() * 1000)};
  const int ready = ::select(0, nullptr, &writable, &exceptions, &wait);
  if (ready > 0)
    return SocketWait::Writable;
  return ready == 0 ? SocketWait::TimedOut : SocketWait::Failed;
}
