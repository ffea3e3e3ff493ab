#include "file_check.h"

#include "path_rules.h"
#include "preference_store.h"
#include "user_folders.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace FileCheck {
namespace {
QString userName() {
  const passwd* user = ::getpwuid(::geteuid());
  return user ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("user %1").arg(::geteuid());
}

// Why this user cannot have `access` to `path`, or nothing when it can.
std::optional<QString> whyNot(const QString& path, int access) {
  if (::access(QFile::encodeName(path).constData(), access) == 0)
    return std::nullopt;
  return QString::fromLocal8Bit(std::strerror(errno));
}

// The folder itself, or when it is not there yet, the nearest folder above it that is.
QString nearestExisting(QString folder) {
  while (!QFileInfo::exists(folder) && QFileInfo(folder).path() != folder)
    folder = QFileInfo(folder).path();
  return folder;
}

// `what` lives in `folder`, which the program makes when it is missing; `file`, if given, is
// the one file there that the program replaces.
CheckLine checkFolder(const QString& what, const QString& folder, const QString& file = {}) {
  const QString subject = what + u' ' + (file.isEmpty() ? folder : file);
  const QString user = userName();
  const QString existing = nearestExisting(folder);
  if (!QFileInfo(existing).isDir())
    return {false, QStringLiteral("%1: %2 is not a folder").arg(subject, existing)};
  // Creating and renaming files in a folder takes writing and searching it.
  if (const std::optional<QString> why = whyNot(existing, W_OK | X_OK))
    return {false,
            QStringLiteral("%1: %2 cannot write in %3 (%4)").arg(subject, user, existing, *why)};
  if (existing != folder)
    return {true,
            QStringLiteral("%1: not there yet; %2 can make it in %3").arg(subject, user, existing)};
  if (!file.isEmpty() && !QFileInfo::exists(file))
    return {true, QStringLiteral("%1: not there yet; %2 can write it").arg(subject, user)};
  // A file that is there is only replaced when it may be written itself.
  if (!file.isEmpty())
    if (const std::optional<QString> why = whyNot(file, W_OK))
      return {false, QStringLiteral("%1: %2 cannot replace it (%3)").arg(subject, user, *why)};
  return {true, QStringLiteral("%1: %2 can write it").arg(subject, user)};
}
}  // namespace

CheckLine checkLibraryFolder() {
  try {
    return checkFolder(QStringLiteral("library"),
                       libraryFolderPath(hostDocumentsFolder(), FolderSeparators::Slashes));
  } catch (const std::exception& error) {
    return {false, QStringLiteral("library: no documents folder: %1")
                       .arg(QString::fromLocal8Bit(error.what()))};
  }
}

CheckLine checkPreferenceFile() {
  try {
    const QString folder = hostPreferenceFolder();
    return checkFolder(QStringLiteral("preference file"), folder,
                       folder + u'/' + QLatin1String(JsonPreferenceFile::fileName));
  } catch (const std::exception& error) {
    return {false, QStringLiteral("preference file: no folder for it: %1")
                       .arg(QString::fromLocal8Bit(error.what()))};
  }
}

}  // namespace FileCheck
