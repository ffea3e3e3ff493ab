#include "asset_store.h"

#include "description.h"
#include "failure.h"

#include <QDir>
#include <QFile>

namespace AssetStore {
namespace {
// Packaged items live in the application's resources under their own names.
QString resourcePath(const QString& key) {
  return QDir::isAbsolutePath(key) && !key.startsWith(u':') ? key : QStringLiteral(":/") + key;
}

void openItem(QFile& file, const QString& key) {
  if (!file.open(QIODevice::ReadOnly))
    fail({file.exists() ? FailureKind::Unreadable : FailureKind::Missing,
          QStringLiteral("asset ") + key + QStringLiteral(" cannot be read: ") +
              file.errorString()});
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
