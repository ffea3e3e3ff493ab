/*
 * Looks the export up in the ntdll.dll already loaded, loading nothing itself.
 */
#include "wine_host.h"

#include <windows.h>

namespace Win32Host {

bool runsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace Win32Host
