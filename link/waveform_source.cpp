#include "waveform_source.h"

#include "asset_store.h"
#include "cached_file.h"
#include "worker_thread.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {
// A file is read in steps of this size, so that a load nobody waits for any more stops soon.
constexpr qint64 readStepBytes = 32 << 20;

LoadedWaveform failure(const QString& why, bool missing) {
  LoadedWaveform loaded;
  loaded.failed = true;
  loaded.missing = missing;
  loaded.failure = why;
  return loaded;
}

LoadedWaveform fileFailure(const QString& path, const QString& why, bool missing) {
  return failure(QStringLiteral("waveform ") + path + QStringLiteral(" cannot be read: ") + why,
                 missing);
}

LoadedWaveform inMemory(const QByteArray& bytes) {
  LoadedWaveform loaded;
  loaded.bytes = bytes;
  return loaded;
}

QThreadPool& loadingThread() {
  static QThreadPool* pool = nullptr;
  return workerThread(pool);
}

// The most a waveform may take: a file larger than the machine's memory could never be held in
// it whole. No bound where the system does not say.
qint64 machineMemory() {
#ifdef Q_OS_WIN
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) && status.ullTotalPhys > 0)
    return qint64(status.ullTotalPhys);
#else
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0)
    return qint64(pages) * pageSize;
#endif
  return std::numeric_limits<qint64>::max();
}

// Reads the open file to its end into memory, in steps. A file whose size is known is read into
// one buffer of that size, filled in place: the file is in memory once. What lies beyond it (a
// file that grew, or a pipe, whose size is not known) is added as it comes.
LoadedWaveform readToEnd(QFile& file, qint64 limit, const QPromise<LoadedWaveform>& promise) {
  const QString path = file.fileName();
  QByteArray bytes;
  bytes.reserve(file.isSequential() ? 0 : file.size());
  for (;;) {
    if (promise.isCanceled())  // never an empty waveform: what was not read whole is not one
      return fileFailure(path, QStringLiteral("no longer wanted"), false);
    const qsizetype filled = bytes.size();
    qint64 count = 0;
    if (filled < bytes.capacity()) {
      const qint64 step = qMin(bytes.capacity() - filled, readStepBytes);
      bytes.resize(filled + step);
      count = file.read(bytes.data() + filled, step);
      bytes.truncate(filled + qMax(count, qint64(0)));
    } else {
      char more[64 * 1024];
      count = file.read(more, sizeof more);
      if (count > 0)
        bytes.append(more, count);
    }
    if (count < 0)
      return fileFailure(path, file.errorString(), false);
    if (count == 0)
      return inMemory(bytes);
    if (bytes.size() > limit)
      return fileFailure(path, QStringLiteral("larger than this machine's memory"), false);
  }
}

LoadedWaveform loadFile(const QString& path, const QPromise<LoadedWaveform>& promise) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return fileFailure(path, file.errorString(), !QFileInfo::exists(path));
  const qint64 limit = machineMemory();
  if (file.size() > limit)
    return fileFailure(path, QStringLiteral("larger than this machine's memory"), false);
  LoadedWaveform loaded;
  loaded.file = cacheWholeFile(file.handle(), [&promise] { return !promise.isCanceled(); });
  if (loaded.file)
    return loaded;
  return readToEnd(file, limit, promise);
}

LoadedWaveform loadAsset(const QString& path) {
  try {
    return inMemory(AssetStore::readBytes(path));
  } catch (const std::runtime_error& error) {
    // The store is built into the program: what it cannot open, it does not hold.
    return failure(QString::fromUtf8(error.what()), true);
  }
}

void load(QPromise<LoadedWaveform>& promise, const QString& path) {
  promise.addResult(AssetStore::isAssetPath(path) ? loadAsset(path) : loadFile(path, promise));
}
}  // namespace

QFuture<LoadedWaveform> loadWaveformLater(const QString& path) {
  return resultLater<LoadedWaveform>(loadingThread(),
                                     [path](auto& promise) { load(promise, path); });
}
