/*
 * Wraps the system calls that put files and folder entries on the disk and move a file over
 * another, turning their errors into fail(). For a replacement to outlast a power cut, the new
 * file is synced before replaceFile() and its folder afterwards. missingFolders() has to run
 * before the folders are made, since its list is what syncPlaced() needs later.
 */
#include "disk_sync.h"

#include "failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

void syncFile(QFileDevice& file) {
#ifdef Q_OS_WIN
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
  if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
    fail("cannot sync", file.fileName(), QStringLiteral("error %1").arg(GetLastError()));
#else
  // Works on the descriptor, so bytes still in the QFileDevice's own buffer must be flushed by the
  // caller first.
  if (::fdatasync(file.handle()) != 0)
    fail("cannot sync", file.fileName(), QString::fromLocal8Bit(std::strerror(errno)));
#endif
}

#ifdef Q_OS_WIN
void syncFolder(const QString&) {}
#else
void syncFolder(const QString& folder) {
  const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (descriptor < 0)
    fail("cannot open the folder", folder, QString::fromLocal8Bit(std::strerror(errno)));
  const int synced = ::fsync(descriptor);
  // Saved at once, because close() may overwrite errno.
  const int error = errno;
  ::close(descriptor);
  // EINVAL: a file system that cannot sync a folder, whose entries are as safe as they get.
  if (synced != 0 && error != EINVAL)
    fail("cannot sync the folder", folder, QString::fromLocal8Bit(std::strerror(error)));
}
#endif

void replaceFile(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
  const auto source = reinterpret_cast<LPCWSTR>(from.utf16());
  const auto target = reinterpret_cast<LPCWSTR>(to.utf16());
  // A target that another process holds open may be free a moment later, so these two errors are
  // retried: 20 attempts with 19 pauses of 50 ms block the calling thread for about a second at
  // most, pauses alone counted.
  for (int attempt = 1; !MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING); ++attempt) {
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt == 20)
      fail("cannot replace", to, QStringLiteral("error %1").arg(error));
    Sleep(50);
  }
#else
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
    fail("cannot replace", to, QString::fromLocal8Bit(std::strerror(errno)));
#endif
}

QStringList missingFolders(const QString& folder) {
  QStringList missing;
  // Climbs until a folder exists: for "/a/b/c" where only "/a" exists, the list is "/a/b/c",
  // "/a/b".
  for (QString at = QDir::cleanPath(folder); !QFileInfo::exists(at); at = QFileInfo(at).path())
    missing.append(at);
  return missing;
}

void syncPlaced(const QString& folder, const QStringList& created) {
  syncFolder(folder);
  // A new folder's entry lives in its parent, so the parent is what gets synced.
  for (const QString& made : created)
    syncFolder(QFileInfo(made).path());
}
