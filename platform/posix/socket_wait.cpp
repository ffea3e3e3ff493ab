/*
 * Blocks the calling thread in poll() until the socket is writable, has an error, or `limit` runs
 * out.
 */
#include "socket_wait.h"

#include <cerrno>
#include <poll.h>

SocketWait waitUntilWritable(qintptr descriptor, std::chrono::milliseconds limit) {
  pollfd wait{int(descriptor), POLLOUT, 0};
  const int ready = ::poll(&wait, 1, int(limit.count()));
  if (ready > 0 || (ready < 0 && errno == EINTR))
    return SocketWait::Writable;
  return ready == 0 ? SocketWait::TimedOut : SocketWait::Failed;
}
