#include "define.h"

#include <QFileInfo>

bool isEmbeddedHost() { return QFileInfo::exists(QString::fromLatin1(embeddedLauncherPath)); }
