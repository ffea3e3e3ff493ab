/*
 * Calls the lookup once and returns its answer unchanged if it is an absolute path.
 */
#include "documents_directory.h"

#include "failure.h"

#include <QDir>

namespace DocumentsDirectory {

QString absolutePath(const Lookup& lookup) {
  // Calling an empty std::function would throw std::bad_function_call instead.
  if (!lookup)
    fail({FailureKind::Other, QStringLiteral("the platform has no documents-directory lookup")});
  QString folder = lookup();
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
    fail({FailureKind::Other, QStringLiteral("the documents directory is not an absolute path")});
  return folder;
}

}  // namespace DocumentsDirectory
