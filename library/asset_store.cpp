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

void openItem(QFile& file, const QString& key) {
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("asset " + key.toStdString() +
                             " cannot be read: " + file.errorString().toStdString());
}
}  // namespace

bool isAssetPath(const QString& path) { return path.contains(QLatin1String("assets/")); }

QByteArray readBytes(const QString& key) {
  QFile file(resourcePath(key));
  openItem(file, key);
  return file.readAll();
}

QByteArray readStart(const QString& key, qint64 count) {
  QFile file(resourcePath(key));
  openItem(file, key);
  return file.read(count);
}

QString readText(const QString& key) { return decodeUtf8(readBytes(key), "asset"); }

}  // namespace AssetStore
