#include "waveform_source.h"

#include "asset_store.h"

#include <QFile>
#include <QFileInfo>

namespace {
[[noreturn]] void failToRead(const QString& path, const QFile& file) {
  throw WaveformUnreadable("waveform " + path.toStdString() + " cannot be read: " +
                               file.errorString().toStdString(),
                           !QFileInfo::exists(path));
}

QByteArray readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    failToRead(path, file);
  // A regular file's size is known, so this is one allocation and one read.
  QByteArray bytes = file.readAll();
  if (file.error() != QFile::NoError)
    failToRead(path, file);
  return bytes;
}

QByteArray readAsset(const QString& path) {
  try {
    return AssetStore::readBytes(path);
  } catch (const std::runtime_error& error) {
    // The store is built into the program: what it cannot open, it does not hold.
    throw WaveformUnreadable(error.what(), true);
  }
}
}  // namespace

QByteArray loadWaveform(const QString& path) {
  return AssetStore::isAssetPath(path) ? readAsset(path) : readWholeFile(path);
}
