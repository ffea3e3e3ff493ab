#include "cached_file.h"

#ifdef Q_OS_LINUX
#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The file is brought in in steps of this size, so that a load nobody waits for any more stops
// soon.
constexpr size_t cacheStepBytes = 32 << 20;

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A write to the file moves its modification time; one that leaves the size alone shows only
// there. Its change time also moves when another file takes its name, which leaves this one as it
// was, so that is not compared.
bool sameContent(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         sameTime(a.st_mtim, b.st_mtim);
}

class PosixCachedFile final : public CachedFile {
 public:
  PosixCachedFile(int descriptor, const struct stat& state)
      : _descriptor(descriptor), _state(state) {}
  ~PosixCachedFile() override { ::close(_descriptor); }
  PosixCachedFile(const PosixCachedFile&) = delete;
  PosixCachedFile& operator=(const PosixCachedFile&) = delete;

  [[nodiscard]] int descriptor() const override { return _descriptor; }
  [[nodiscard]] qint64 size() const override { return _state.st_size; }
  [[nodiscard]] bool unchanged() const override {
    struct stat now {};
    return ::fstat(_descriptor, &now) == 0 && sameContent(now, _state);
  }

 private:
  int _descriptor;     // the file's own, whatever becomes of its name
  struct stat _state;  // as it was when brought in
};

// Reads the file through the page cache into nowhere: sendfile() to /dev/null takes each page
// into the cache (from the disk where it is not there yet) and copies nothing.
bool bringIn(int descriptor, off_t size, const std::function<bool()>& wanted) {
  const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (sink < 0)
    return false;
  off_t done = 0;
  while (done < size && wanted()) {
    const ssize_t count =
        ::sendfile(sink, descriptor, &done, qMin(size_t(size - done), cacheStepBytes));
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)  // cut short meanwhile, an error of the disk, or a kernel that cannot
      break;
  }
  ::close(sink);
  return done == size;
}
}  // namespace

std::shared_ptr<const CachedFile> cacheWholeFile(int descriptor,
                                                 const std::function<bool()>& wanted) {
  struct stat state {};
  if (::fstat(descriptor, &state) != 0 || !S_ISREG(state.st_mode) || state.st_size == 0)
    return nullptr;
  const int held = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (held < 0)
    return nullptr;
  auto file = std::make_shared<const PosixCachedFile>(held, state);
  // A file that changed while it was brought in is read instead, as it is then.
  if (!bringIn(held, state.st_size, wanted) || !file->unchanged())
    return nullptr;
  return file;
}

#else

// Elsewhere the file is read.
std::shared_ptr<const CachedFile> cacheWholeFile(int, const std::function<bool()>&) {
  return nullptr;
}

#endif
