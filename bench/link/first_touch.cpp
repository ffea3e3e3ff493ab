// Times the first touch of fresh memory of a given size: the system handing out and clearing
// pages, which socat, reusing one small buffer, never pays, nor the sender, which reads every
// waveform into one block of 1 MiB at a time. On a virtual machine whose host takes back
// memory left free for a few seconds, this is far dearer than on hardware.

#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BYTES\n", argv[0]);
    return 2;
  }
  const size_t size = std::strtoull(argv[1], nullptr, 10);
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  auto* bytes = static_cast<volatile char*>(memory);
  const auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < size; at += 4096)
    bytes[at] = 1;
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%.1f\n", took.count());
  return 0;
}
