/*
 * Tests a path given in the system's 8-bit encoding; folders count too.
 */
#include "embedded_host.h"

#include <QFileInfo>
#include <QString>

bool pathExists(const char* path) { return QFileInfo::exists(QString::fromLocal8Bit(path)); }
