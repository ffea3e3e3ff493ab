#include "file_sync.h"

#include "failure.h"

#include <io.h>
#include <windows.h>

void syncFile(QFileDevice& file) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
  if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
    fail("cannot sync", file.fileName(), QStringLiteral("error %1").arg(GetLastError()));
}

void syncFolder(const QString&) {}

void replaceFile(const QString& from, const QString& to) {
  const auto source = reinterpret_cast<LPCWSTR>(from.utf16());
  const auto target = reinterpret_cast<LPCWSTR>(to.utf16());
  for (int attempt = 1; !MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING); ++attempt) {
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt == 20)
      fail("cannot replace", to, QStringLiteral("error %1").arg(error));
    Sleep(50);
  }
}
