#include "generator_check.h"

#include "native_socket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>

namespace {
// The outcome of one connection attempt: 0 once open, ETIMEDOUT when the limit passed, else the
// system's error. The check may wait: it is a command, not the program's event loop.
int connectWithin(const NativeSocket::Opening& opening, std::chrono::milliseconds limit) {
  if (opening.connected || opening.error != 0)
    return opening.error;
  pollfd writable{int(opening.descriptor), POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&writable, 1, int(limit.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0)
    return ETIMEDOUT;
  if (ready < 0)
    return errno;
  return NativeSocket::connectOutcome(opening.descriptor);
}
}  // namespace

CheckLine checkGeneratorConnection(const GeneratorEndpoint& generator,
                                   std::chrono::milliseconds limit) {
  const QString where =
      QStringLiteral("%1 port %2").arg(generator.host.toString()).arg(generator.port);
  const NativeSocket::Opening opening = NativeSocket::beginConnect(generator.host, generator.port);
  const int outcome = connectWithin(opening, limit);
  if (opening.descriptor != NativeSocket::invalid) {
    // The generator takes a cleanly ended empty stream for an empty waveform: end it with a reset.
    NativeSocket::resetOnClose(opening.descriptor);
    NativeSocket::close(opening.descriptor);
  }

  switch (outcome) {
    case 0:
      return {true, QStringLiteral("the generator accepts TCP connections on %1").arg(where)};
    case ECONNREFUSED:
      return {false, QStringLiteral("%1 refused the connection: something has that address, but "
                                    "no generator service listens on the port")
                         .arg(where)};
    case ETIMEDOUT:
      return {false, QStringLiteral("no answer from %1 within %2 s: the generator is off, not on "
                                    "this link, or has another address")
                         .arg(where)
                         .arg(double(limit.count()) / 1000.0)};
    default:
      return {false, QStringLiteral("no TCP connection to %1: %2")
                         .arg(where, QString::fromLocal8Bit(std::strerror(outcome)))};
  }
}
