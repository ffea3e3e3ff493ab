#pragma once

#include <QtGlobal>
#include <chrono>

// How a wait for a connected socket to take bytes ended.
enum class SocketWait {
  Writable,  // it may take bytes, or has broken (the next send says which); or the wait was cut
             // short: ask again
  TimedOut,  // the limit passed with neither
  Failed,    // the wait itself failed: the system's last socket error says why
};

// Waits, on a thread that may block, until the non-blocking socket `descriptor` (the system's
// socket widened to qintptr) has room for more bytes, for at most `limit`. It asks nothing else
// of the socket, so the socket's notifiers on the event loop stay as they were.
[[nodiscard]] SocketWait waitUntilWritable(qintptr descriptor, std::chrono::milliseconds limit);
