#include "asset_store.h"

#include "description.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace AssetStore {
namespace {
// Packaged items live in the application's resources under their own names.
QString resourcePath(const QString& key) {
  return QDir::isAbsolutePath(key) && !key.startsWith(u':') ? key : QStringLiteral(":/") + key;
}
}  // namespace

bool isAssetPath(const QString& path) { return path.contains(QLatin1String("assets/")); }

std::unique_ptr<QIODevice> open(const QString& key) {
  auto file = std::make_unique<QFile>(resourcePath(key));
  if (!file->open(QIODevice::ReadOnly))
    throw std::runtime_error("asset " + key.toStdString() +
                             " cannot be read: " + file->errorString().toStdString());
  return file;
}

QByteArray readBytes(const QString& key) { return open(key)->readAll(); }

QByteArray readStart(const QString& key, qint64 count) { return open(key)->read(count); }

QString readText(const QString& key) { return decodeUtf8(readBytes(key), "asset"); }

}  // namespace AssetStore
