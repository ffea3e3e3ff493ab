// A plain receiver for the tap benchmark: takes COUNT connections on ADDRESS:PORT one after the
// other, reads each to its end with 1 MiB reads, and prints one line per stream with its size and
// the wall-clock times (seconds since the epoch) at which it was accepted and its last byte
// arrived, so that a script can time a send from a click or a command to the last byte.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {
[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

double wallClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ADDRESS PORT COUNT\n", argv[0]);
    return 2;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
  if (inet_pton(AF_INET, argv[1], &address.sin_addr) != 1)
    fail("address");
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 8) != 0)
    fail("listen");
  std::printf("listening\n");
  std::fflush(stdout);
  std::vector<char> buffer(1 << 20);
  const int count = std::atoi(argv[3]);
  for (int stream = 1; stream <= count; ++stream) {
    const int connection = accept(listener, nullptr, nullptr);
    if (connection < 0)
      fail("accept");
    const double accepted = wallClock();
    double last = accepted;
    long long size = 0;
    for (;;) {
      const ssize_t n = read(connection, buffer.data(), buffer.size());
      if (n <= 0)
        break;
      size += n;
      last = wallClock();
    }
    close(connection);
    std::printf("stream %d: %lld bytes accepted %.6f last %.6f\n", stream, size, accepted, last);
    std::fflush(stdout);
  }
  return 0;
}
