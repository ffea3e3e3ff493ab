/*
 * Maps a key to a resource or file path and opens it; the read functions all go through open(), so
 * they fail alike.
 */
#include "asset_store.h"

#include "description.h"
#include "failure.h"

#include <QDir>
#include <QFile>

namespace AssetStore {
namespace {
// Packaged items live in the application's resources under their own names.
QString resourcePath(const QString& key) {
  // Qt counts a path that starts with a colon as absolute, hence the second test.
  // "assets/index.html" becomes ":/assets/index.html", while "/tmp/a.png" stays as it is.
  return QDir::isAbsolutePath(key) && !key.startsWith(u':') ? key : QStringLiteral(":/") + key;
}
}  // namespace

bool isAssetPath(const QString& path) { return path.contains(QLatin1String("assets/")); }

std::unique_ptr<QIODevice> open(const QString& key) {
  auto file = std::make_unique<QFile>(resourcePath(key));
  // Existence is looked up only after a failed open, to choose the failure's kind.
  if (!file->open(QIODevice::ReadOnly))
    fail({file->exists() ? FailureKind::Unreadable : FailureKind::Missing,
          QStringLiteral("asset ") + key + QStringLiteral(" cannot be read: ") +
              file->errorString()});
  return file;
}

QByteArray readBytes(const QString& key) { return open(key)->readAll(); }

QByteArray readStart(const QString& key, qint64 count) { return open(key)->read(count); }

QString readText(const QString& key) { return decodeUtf8(readBytes(key), "asset"); }

}  // namespace AssetStore
