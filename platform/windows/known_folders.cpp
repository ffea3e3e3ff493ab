#include "known_folders.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>

namespace Win32Host {
namespace {
// The known folder's path, with no flags and no access token: the current user's folder as it is.
std::wstring knownFolder(REFKNOWNFOLDERID id, const char* name) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  // The shell allocates the path even when it fails, so it is freed on both ways.
  std::wstring folder = SUCCEEDED(result) && path ? path : L"";
  CoTaskMemFree(path);
  if (folder.empty()) {
    char message[128];
    std::snprintf(message, sizeof message, "the shell names no %s folder (HRESULT 0x%08lX)", name,
                  static_cast<unsigned long>(result));
    throw std::runtime_error(message);
  }
  return folder;
}
}  // namespace

std::wstring documentsFolder() { return knownFolder(FOLDERID_Documents, "Documents"); }

std::wstring roamingAppDataFolder() {
  return knownFolder(FOLDERID_RoamingAppData, "roaming application-data");
}

}  // namespace Win32Host
