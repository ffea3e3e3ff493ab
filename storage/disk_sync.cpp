/*
 * Walks up to the nearest existing folder before a write, and afterwards syncs each parent, where
 * a new folder's name is recorded.
 */
#include "disk_sync.h"

#include <QDir>
#include <QFileInfo>

QStringList missingFolders(const QString& folder) {
  QStringList missing;
  for (QString at = QDir::cleanPath(folder); !QFileInfo::exists(at); at = QFileInfo(at).path())
    missing.append(at);
  return missing;
}

void syncPlaced(const QString& folder, const QStringList& created) {
  syncFolder(folder);
  for (const QString& made : created)
    syncFolder(QFileInfo(made).path());
}
