#include "documents_directory.h"

#ifdef Q_OS_WIN
#include "known_folders.h"
#endif

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace DocumentsDirectory {

QString absolutePath(const Lookup& lookup) {
  if (!lookup)
    throw std::runtime_error("the platform has no documents-directory lookup");
  QString folder = lookup();
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
    throw std::runtime_error("the documents directory is not an absolute path");
  return folder;
}

#ifdef Q_OS_WIN
// The shell's Documents known folder, with its backslashes as the shell gives them.
QString hostDocumentsFolder() { return QString::fromStdWString(Win32Host::documentsFolder()); }
#else
QString hostDocumentsFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty())
    throw std::runtime_error("the platform reports no documents folder");
  return QDir::toNativeSeparators(folder);
}
#endif

}  // namespace DocumentsDirectory
