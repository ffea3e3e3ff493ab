#include "disk_sync.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
std::runtime_error failure(const char* what, const QString& path, const std::string& why) {
  return std::runtime_error(std::string(what) + " " + path.toStdString() + ": " + why);
}
}  // namespace

void syncFile(QFileDevice& file) {
#ifdef Q_OS_WIN
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
  if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
    throw failure("cannot sync", file.fileName(), "error " + std::to_string(GetLastError()));
#else
  if (::fdatasync(file.handle()) != 0)
    throw failure("cannot sync", file.fileName(), std::strerror(errno));
#endif
}

#ifdef Q_OS_WIN
void syncFolder(const QString&) {}
#else
void syncFolder(const QString& folder) {
  const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (descriptor < 0)
    throw failure("cannot open the folder", folder, std::strerror(errno));
  const int synced = ::fsync(descriptor);
  const int error = errno;
  ::close(descriptor);
  // EINVAL: a file system that cannot sync a folder, whose entries are as safe as they get.
  if (synced != 0 && error != EINVAL)
    throw failure("cannot sync the folder", folder, std::strerror(error));
}
#endif
