/*
 * Asks QStandardPaths for two per-user folders and turns an empty answer into a failure, so that
 * callers get a path that is not empty.
 */
#include "user_folders.h"

#include "failure.h"

#include <QDir>
#include <QStandardPaths>

QString hostDocumentsFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty())
    fail({FailureKind::Other, QStringLiteral("the platform reports no documents folder")});
  return QDir::toNativeSeparators(folder);
}

QString hostPreferenceFolder() {
  // Qt builds this path from the organisation and application names, so they are set before the
  // call.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty())
    fail({FailureKind::Other, QStringLiteral("the platform reports no application-data folder")});
  return folder;
}
