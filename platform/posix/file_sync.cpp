#include "file_sync.h"

#include "failure.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
}  // namespace

void syncFile(QFileDevice& file) {
  if (::fdatasync(file.handle()) != 0)
    fail("cannot sync", file.fileName(), systemError(errno));
}

void syncFolder(const QString& folder) {
  const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (descriptor < 0)
    fail("cannot open the folder", folder, systemError(errno));
  const int synced = ::fsync(descriptor);
  const int error = errno;
  ::close(descriptor);
  // EINVAL: a file system that cannot sync a folder, whose entries are as safe as they get.
  if (synced != 0 && error != EINVAL)
    fail("cannot sync the folder", folder, systemError(error));
}

void replaceFile(const QString& from, const QString& to) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
    fail("cannot replace", to, systemError(errno));
}

// A rename replaces in one step: nothing is ever left half done.
void finishInterruptedReplaces(const QString&) {}
