#include "waveform_source.h"

#include "asset_store.h"
#include "mapped_file.h"
#include "worker_thread.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <new>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {
constexpr quintptr hugePage = 2 * 1024 * 1024;
// The file is read in steps of this size, so that a load nobody waits for any more stops soon.
constexpr qint64 readStepBytes = 32 << 20;
// A file at least this large is read in two halves at once, one on each loading thread, so that
// copying out of the page cache and the kernel's clearing of fresh pages go on on two cores.
constexpr qint64 splitReadBytes = 16 << 20;

LoadedWaveform failure(const QString& path, const QString& why, bool missing) {
  return {{},
          true,
          missing,
          QStringLiteral("waveform ") + path + QStringLiteral(" cannot be read: ") + why};
}

QThreadPool& loadingThreads() {
  static QThreadPool* pool = nullptr;
  return workerThread(pool, 2);
}

// Most of reading a large file into fresh memory is the kernel handing out and clearing 4 KiB
// pages one fault at a time. Asking for huge pages on the buffer's 2 MiB-aligned interior cuts
// that to one fault per 2 MiB; where the kernel has none to give, nothing changes.
void preferHugePages(QByteArray& buffer) {
#ifdef Q_OS_LINUX
  const auto begin = reinterpret_cast<quintptr>(buffer.data());
  const quintptr first = (begin + hugePage - 1) & ~(hugePage - 1);
  const quintptr last = (begin + quintptr(buffer.size())) & ~(hugePage - 1);
  if (last > first)
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  Q_UNUSED(buffer);
#endif
}

// Where a buffer is cut in two for reading: at the huge page boundary nearest below its middle,
// so that each half faults in pages of its own; its whole size when it is read in one piece.
qint64 splitPoint(const char* buffer, qint64 size) {
  if (size < splitReadBytes)
    return size;
  const auto begin = reinterpret_cast<quintptr>(buffer);
  return qint64(((begin + quintptr(size / 2)) & ~(hugePage - 1)) - begin);
}

// What one part of the file gave: how many bytes (fewer at the file's end, or once cancelled),
// or why it could not be read.
struct ReadPart {
  qint64 count = 0;
  QString error;  // empty unless the read failed
};

// Reads `size` bytes at `offset` of the open file into `into`.
ReadPart readPart(QFile& file, qint64 offset, char* into, qint64 size,
                  const QPromise<LoadedWaveform>& promise) {
  ReadPart part;
  while (part.count < size && !promise.isCanceled()) {
    const qint64 step = qMin(size - part.count, readStepBytes);
#ifdef Q_OS_UNIX
    // At its own offset, so that both halves read the one open file at once.
    const qint64 n =
        ::pread(file.handle(), into + part.count, size_t(step), off_t(offset + part.count));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return {part.count, qt_error_string(errno)};
#else
    const qint64 n = file.seek(offset + part.count) ? file.read(into + part.count, step) : -1;
    if (n < 0)
      return {part.count, file.errorString()};
#endif
    if (n == 0)
      break;
    part.count += n;
  }
  return part;
}

LoadedWaveform readWholeFile(const QString& path, const QPromise<LoadedWaveform>& promise) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return failure(path, file.errorString(), !QFileInfo::exists(path));
  if (std::optional<MappedFile> mapped =
          mapWholeFile(file.handle(), [&promise] { return !promise.isCanceled(); }))
    return {mapped->bytes, false, false, {}, std::move(mapped->mapping)};
  if (promise.isCanceled())
    return failure(path, QStringLiteral("no longer wanted"), false);
  // A file that cannot be mapped is copied into one buffer of the file's size, filled in place:
  // the file is in memory once.
  QByteArray bytes(file.size(), Qt::Uninitialized);
  preferHugePages(bytes);
  char* const buffer = bytes.data();
  const qint64 split = splitPoint(buffer, bytes.size());
  std::optional<QFuture<ReadPart>> secondHalf;
#ifdef Q_OS_UNIX
  if (split < bytes.size())
    secondHalf = QtConcurrent::run(&loadingThreads(), [&] {
      return readPart(file, split, buffer + split, bytes.size() - split, promise);
    });
#endif
  const ReadPart first = readPart(file, 0, buffer, secondHalf ? split : bytes.size(), promise);
  const ReadPart second = secondHalf ? secondHalf->result() : ReadPart{};
  if (!first.error.isEmpty() || !second.error.isEmpty())
    return failure(path, first.error.isEmpty() ? second.error : first.error, false);
  if (promise.isCanceled())  // never an empty waveform: what was not read whole is not a waveform
    return failure(path, QStringLiteral("no longer wanted"), false);
  // A file that shrank since its size was taken ends inside one of the halves.
  const qint64 filled = first.count < split || !secondHalf ? first.count : split + second.count;
  bytes.truncate(filled);
  // A file that grew meanwhile, or one whose size is not known beforehand, is read to its end.
  if (filled > 0 && !file.seek(filled))
    return failure(path, file.errorString(), false);
  const QByteArray rest = file.readAll();
  if (file.error() != QFile::NoError)
    return failure(path, file.errorString(), false);
  if (!rest.isEmpty())
    bytes.append(rest);
  return {bytes};
}

LoadedWaveform readAsset(const QString& path) {
  try {
    return {AssetStore::readBytes(path)};
  } catch (const std::runtime_error& error) {
    // The store is built into the program: what it cannot open, it does not hold.
    return {{}, true, true, QString::fromUtf8(error.what())};
  }
}

void load(QPromise<LoadedWaveform>& promise, const QString& path) {
  try {
    promise.addResult(AssetStore::isAssetPath(path) ? readAsset(path)
                                                    : readWholeFile(path, promise));
  } catch (const std::bad_alloc&) {
    // A file larger than the memory the system gives cannot be held whole: no waveform to send.
    promise.addResult(failure(path, QStringLiteral("not enough memory for the whole file"), false));
  }
}
}  // namespace

QFuture<LoadedWaveform> loadWaveformLater(const QString& path) {
  return QtConcurrent::run(&loadingThreads(), &load, path);
}
