/*
 * Holds one descriptor from construction to destruction and reads on from its current position.
 * The constructor refuses folders and records a stamp of the file as it was opened, made by the
 * same method that can stamp it again later.
 */
#include "read_only_file.h"

#include "failure.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
[[noreturn]] void failOpening(const QString& path, int error) {
  fail("cannot open", path, qt_error_string(error),
       error == ENOENT || error == ENOTDIR ? FailureKind::Missing : FailureKind::Unreadable);
}
}  // namespace

ReadOnlyFile::ReadOnlyFile(const QString& path)
    : _handle(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {
  if (_handle < 0)
    failOpening(path, errno);
  struct stat state {};
  if (::fstat(int(_handle), &state) != 0 || S_ISDIR(state.st_mode)) {
    // `state` starts zeroed, so a failed fstat() is not taken for a folder. The error is kept
    // before close() can change errno, and the descriptor is closed here because no destructor
    // runs when a constructor fails.
    const int error = S_ISDIR(state.st_mode) ? EISDIR : errno;
    ::close(int(_handle));
    failOpening(path, error);
  }
  _opened = _stamp();
}

ReadOnlyFile::~ReadOnlyFile() { ::close(int(_handle)); }

// Repeats short reads, so fewer bytes than `capacity` mean the end of the file.
qint64 ReadOnlyFile::read(char* into, qint64 capacity) {
  qint64 filled = 0;
  while (filled < capacity) {
    const ssize_t count = ::read(int(_handle), into + filled, size_t(capacity - filled));
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      fail({FailureKind::Unreadable, QStringLiteral("cannot read: ") + qt_error_string(errno)});
    if (count == 0)
      break;
    filled += count;
  }
  return filled;
}

std::optional<ReadOnlyFile::Stamp> ReadOnlyFile::_stamp() const {
  // The change time is left out: it moves too when another file takes this one's name, which
  // leaves this one as it was.
  struct stat state {};
  // Only a regular file gets a stamp; its time is in nanoseconds, so 2 s and 5 ns give
  // 2,000,000,005.
  if (::fstat(int(_handle), &state) != 0 || !S_ISREG(state.st_mode))
    return std::nullopt;
  return Stamp{quint64(state.st_dev), quint64(state.st_ino), qint64(state.st_size),
               qint64(state.st_mtim.tv_sec) * 1'000'000'000 + state.st_mtim.tv_nsec};
}
