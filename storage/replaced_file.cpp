/*
 * Builds the new content in a sibling file and swaps it in by rename, removing the sibling when a
 * step fails before that.
 */
#include "replaced_file.h"

#include "disk_sync.h"
#include "failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void replaceFileDurably(const QString& path, const QByteArray& bytes) {
  const QString folder = QFileInfo(path).path();
  const QStringList createdFolders = missingFolders(folder);
  QDir().mkpath(folder);
  const QString temporary = path + QStringLiteral(".new");
  QFile file(temporary);
  try {
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
      fail("cannot write", temporary, file.errorString());
    syncFile(file);
    file.close();
    replaceFile(temporary, path);
  } catch (...) {
    file.remove();
    throw;
  }
  // Outside the try because the temporary name is gone by now; a failure here leaves the new
  // content in place.
  syncPlaced(folder, createdFolders);
}
