#include "define.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QFileInfo>
#else
#include <sys/stat.h>
#endif

// Asked before every description the scan reads, so a plain stat where there is one.
bool isEmbeddedHost() {
#ifdef Q_OS_WIN
  return QFileInfo::exists(QString::fromLatin1(embeddedLauncherPath));
#else
  struct stat status;
  return ::stat(embeddedLauncherPath, &status) == 0;
#endif
}
