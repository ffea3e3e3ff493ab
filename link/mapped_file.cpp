#include "mapped_file.h"

#ifdef Q_OS_LINUX
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The file is brought into memory in steps of this size, so that a load nobody waits for any
// more stops soon.
constexpr off_t populateStepBytes = 32 << 20;
constexpr int populateTries = 8;

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A write to the file moves its modification time; one that leaves the size alone shows only
// there. Its change time also moves when another file takes its name, which leaves these bytes
// as they were, so that is not compared.
bool sameContent(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         sameTime(a.st_mtim, b.st_mtim);
}

class PosixFileMapping final : public FileMapping {
 public:
  PosixFileMapping(void* address, const struct stat& state, int descriptor)
      : _address(address), _state(state), _descriptor(descriptor) {}
  ~PosixFileMapping() override {
    ::munmap(_address, size_t(_state.st_size));
    ::close(_descriptor);
  }
  PosixFileMapping(const PosixFileMapping&) = delete;
  PosixFileMapping& operator=(const PosixFileMapping&) = delete;

  [[nodiscard]] bool unchanged() const override {
    struct stat now {};
    return ::fstat(_descriptor, &now) == 0 && sameContent(now, _state);
  }
  [[nodiscard]] char* bytes() const { return static_cast<char*>(_address); }
  [[nodiscard]] off_t size() const { return _state.st_size; }

 private:
  void* _address;
  struct stat _state;  // as it was when mapped
  int _descriptor;     // the file's own, whatever becomes of its name
};

// A file larger than the machine's memory could never be held in it whole.
bool fitsInMemory(off_t size) {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 && size / pageSize < pages;
}

// Faults the mapping's pages in without touching them from the program: a page beyond the
// file's end, once it has been cut short, is an error here rather than a fatal signal.
bool populate(char* begin, off_t size, const std::function<bool()>& wanted) {
  int interrupted = 0;
  for (off_t done = 0; done < size;) {
    if (!wanted())
      return false;
    const off_t step = qMin(size - done, populateStepBytes);
    if (::madvise(begin + done, size_t(step), MADV_POPULATE_READ) != 0) {
      // A step cut off by a signal is tried again, a few times; then the file is read instead.
      if ((errno == EINTR || errno == EAGAIN) && ++interrupted < populateTries)
        continue;
      return false;  // cut short (EFAULT), out of memory, or a kernel without it (EINVAL)
    }
    done += step;
  }
  return true;
}
}  // namespace

std::optional<MappedFile> mapWholeFile(int descriptor, const std::function<bool()>& wanted) {
  struct stat state {};
  if (::fstat(descriptor, &state) != 0 || !S_ISREG(state.st_mode) || state.st_size == 0 ||
      !fitsInMemory(state.st_size))
    return std::nullopt;
  const int held = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (held < 0)
    return std::nullopt;
  void* const address = ::mmap(nullptr, size_t(state.st_size), PROT_READ, MAP_PRIVATE, held, 0);
  if (address == MAP_FAILED) {
    ::close(held);
    return std::nullopt;
  }
  auto mapping = std::make_shared<const PosixFileMapping>(address, state, held);
  // A file that changed while it was brought in is read instead, as it is then.
  if (!populate(mapping->bytes(), mapping->size(), wanted) || !mapping->unchanged())
    return std::nullopt;
  return MappedFile{QByteArray::fromRawData(mapping->bytes(), qsizetype(mapping->size())), mapping};
}

#else

// Elsewhere the file is read.
std::optional<MappedFile> mapWholeFile(int, const std::function<bool()>&) { return std::nullopt; }

#endif
