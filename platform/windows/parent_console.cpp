#include "parent_console.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace Win32Host {
namespace {
// A standard handle that the starter handed over: a file, a pipe or a console.
bool handedOver(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void reopenOnConsole(DWORD which, std::FILE* stream) {
  if (std::freopen("CONOUT$", "w", stream)) {
    // Qt and whatever else asks Windows for the handle find the console too.
    SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
  }
}
}  // namespace

bool useParentConsole() {
  const bool output = handedOver(STD_OUTPUT_HANDLE);
  const bool error = handedOver(STD_ERROR_HANDLE);
  if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS))
    return error;
  if (!output)
    reopenOnConsole(STD_OUTPUT_HANDLE, stdout);
  if (!error)
    reopenOnConsole(STD_ERROR_HANDLE, stderr);
  return handedOver(STD_ERROR_HANDLE);
}

}  // namespace Win32Host
