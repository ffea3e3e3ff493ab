#include "waveform_source.h"

#include "asset_store.h"
#include "worker_thread.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {
LoadedWaveform failure(const QString& path, const QString& why, bool missing) {
  return {{}, true, missing, QStringLiteral("waveform ") + path + QStringLiteral(" cannot be read: ") + why};
}

// Most of reading a large file into fresh memory is the kernel handing out and clearing 4 KiB
// pages one fault at a time. Asking for huge pages on the buffer's 2 MiB-aligned interior cuts
// that to one fault per 2 MiB; where the kernel has none to give, nothing changes.
void preferHugePages(QByteArray& buffer) {
#ifdef Q_OS_LINUX
  constexpr quintptr hugePage = 2 * 1024 * 1024;
  const auto begin = reinterpret_cast<quintptr>(buffer.data());
  const quintptr first = (begin + hugePage - 1) & ~(hugePage - 1);
  const quintptr last = (begin + quintptr(buffer.size())) & ~(hugePage - 1);
  if (last > first)
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  Q_UNUSED(buffer);
#endif
}

LoadedWaveform readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return failure(path, file.errorString(), !QFileInfo::exists(path));
  // One buffer of the file's size, filled in place: the file is in memory once.
  QByteArray bytes(file.size(), Qt::Uninitialized);
  preferHugePages(bytes);
  qint64 filled = 0;
  while (filled < bytes.size()) {
    const qint64 n = file.read(bytes.data() + filled, bytes.size() - filled);
    if (n < 0)
      return failure(path, file.errorString(), false);
    if (n == 0)
      break;  // the file shrank since its size was taken
    filled += n;
  }
  bytes.truncate(filled);
  // A file that grew meanwhile, or one whose size is not known beforehand, is read to its end.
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

QThreadPool& loadingThread() {
  static QThreadPool* pool = nullptr;
  return workerThread(pool);
}
}  // namespace

LoadedWaveform loadWaveform(const QString& path) {
  return AssetStore::isAssetPath(path) ? readAsset(path) : readWholeFile(path);
}

QFuture<LoadedWaveform> loadWaveformLater(const QString& path) {
  return QtConcurrent::run(&loadingThread(), &loadWaveform, path);
}
