#pragma once

#include <QtGlobal>
#include <chrono>

// The bounds one listener keeps on its clients, so that no client can hold memory, disk or
// connections without end. The program uses the defaults; tests shrink them.
struct ServerLimits {
  // Request line and header fields together; beyond it the request is refused (414 or 431).
  qsizetype maxHeaderBytes = 16 * 1024;
  // A request body above this is refused with 413 and nothing is stored. 2 GiB leaves room for
  // the old and the new copy of a file on a board's small flash disk.
  quint64 maxBodyBytes = quint64(2) << 30;
  // A request's header must be whole this long after its first byte, however slowly it
  // trickles; a client that keeps sending a byte now and then holds no slot longer.
  std::chrono::milliseconds headerTimeout{10'000};
  // A persistent connection with no request under way is closed after this long.
  std::chrono::milliseconds idleTimeout{15'000};
  // A request or a reply that makes no progress for this long is ended (408 when still possible).
  std::chrono::milliseconds stallTimeout{30'000};
  // After a reply that closes the connection, unread request bytes are drained for this long so
  // that the client reads the reply instead of a connection reset.
  std::chrono::milliseconds lingerTimeout{2'000};
  // Connections open at once; further clients wait in the listen queue until one closes.
  int maxConnections = 64;
  // Connections one client address holds at once, its fair share of the above, so that clients
  // from other addresses are still served.
  int maxConnectionsPerAddress = 16;
  // Connections of one address beyond its share that are held unread, each served when one of
  // that address's connections ends: a busy client waits its turn. Beyond this, and beyond
  // maxHeldConnections, a connection is told to come back later (503 with Retry-After).
  int maxHeldPerAddress = 16;
  // Connections held, all addresses together: what a flood of connections can pin.
  int maxHeldConnections = 64;
  // A held connection not served within this long is told to come back later.
  std::chrono::milliseconds heldTimeout{30'000};
  // Connections told to come back later whose requests are still drained (for the linger
  // timeout), all addresses together; beyond it the answer is sent and the connection closed.
  int maxTurningAway = 64;
};
