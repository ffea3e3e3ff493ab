// Connect, read the whole file into fresh memory, write it, half-close, in plain system calls,
// without Qt: the send benchmark's second reference, the way the program once sent a pipe and
// every file on Windows, which shows what holding the whole file costs on this machine beside
// the program's own send path of one block at a time.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}
}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FILE ADDRESS PORT\n", argv[0]);
    return 2;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[3])));
  if (inet_pton(AF_INET, argv[2], &peer.sin_addr) != 1)
    fail("address");
  const int connection = socket(AF_INET, SOCK_STREAM, 0);
  if (connection < 0 || connect(connection, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0)
    fail("connect");

  const int file = open(argv[1], O_RDONLY);
  struct stat status {};
  if (file < 0 || fstat(file, &status) != 0)
    fail("open");
  const auto size = static_cast<size_t>(status.st_size);
  const std::unique_ptr<char[]> bytes(new char[size]);
  for (size_t done = 0; done < size;) {
    const ssize_t count = read(file, bytes.get() + done, size - done);
    if (count <= 0)
      fail("read");
    done += static_cast<size_t>(count);
  }
  for (size_t done = 0; done < size;) {
    const ssize_t count = write(connection, bytes.get() + done, size - done);
    if (count <= 0)
      fail("write");
    done += static_cast<size_t>(count);
  }
  if (shutdown(connection, SHUT_WR) != 0)
    fail("shutdown");
  return 0;
}
