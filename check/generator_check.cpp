#include "generator_check.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The outcome of one connection attempt: 0 once open, ETIMEDOUT when the limit passed, else the
// system's error.
int connectWithin(int socket, const sockaddr_in& to, std::chrono::milliseconds limit) {
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
    return 0;
  if (errno != EINPROGRESS)
    return errno;
  pollfd writable{socket, POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&writable, 1, int(limit.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0)
    return ETIMEDOUT;
  if (ready < 0)
    return errno;
  int error = 0;
  socklen_t size = sizeof error;
  ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size);
  return error;
}

void closeWithReset(int socket) {
  linger immediately{};
  immediately.l_onoff = 1;
  immediately.l_linger = 0;
  ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
  ::close(socket);
}
}  // namespace

CheckLine checkGeneratorConnection(const GeneratorEndpoint& generator, std::chrono::milliseconds limit) {
  const QString where = QStringLiteral("%1 port %2").arg(generator.host.toString()).arg(generator.port);
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket < 0)
    return {false, QStringLiteral("cannot make a socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))};
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(generator.port);
  to.sin_addr.s_addr = htonl(generator.host.toIPv4Address());
  const int outcome = connectWithin(socket, to, limit);
  closeWithReset(socket);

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
