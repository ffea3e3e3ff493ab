#include "waveform_source.h"

#include "asset_store.h"

#include <QFile>
#include <stdexcept>

namespace {
[[noreturn]] void failToRead(const QString& path, const QFile& file) {
  throw std::runtime_error("waveform " + path.toStdString() + " cannot be read: " +
                           file.errorString().toStdString());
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
}  // namespace

QByteArray loadWaveform(const QString& path) {
  return AssetStore::isAssetPath(path) ? AssetStore::readBytes(path) : readWholeFile(path);
}
