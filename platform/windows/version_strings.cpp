/*
 * Finds the running executable's path and reads the company and product names from a file's
 * version resource. versionStrings() loads the whole resource into one buffer, collects the
 * candidate string tables from it, then looks each name up in them in order. The lookups yield
 * pointers into that buffer, so it has to outlive them; the names are copied out before it goes.
 */
#include "version_strings.h"

#include <windows.h>

#include <cwchar>
#include <stdexcept>
#include <vector>

namespace Win32Host {
namespace {
constexpr WORD usEnglish = 0x0409;

// The string tables to look in, best first: the U.S. English ones that the file declares in its
// translation list, then the two code pages resource compilers write by default (Unicode, Western).
std::vector<DWORD> usEnglishTables(const void* info) {
  std::vector<DWORD> tables;
  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* entries = nullptr;
  UINT bytes = 0;
  if (VerQueryValueW(info, L"\\VarFileInfo\\Translation", &entries, &bytes)) {
    const auto* translation = static_cast<const Translation*>(entries);
    // The division drops an incomplete entry at the end of the list.
    for (UINT i = 0; i < bytes / sizeof(Translation); ++i) {
      if (translation[i].language == usEnglish)
        tables.push_back(MAKELONG(translation[i].codePage, translation[i].language));
    }
  }
  // The code page goes into the low word and the language into the high one. Here that is
  // 0x040904b0, from which stringValue() makes the key \StringFileInfo\040904b0\CompanyName.
  tables.push_back(MAKELONG(1200, usEnglish));
  tables.push_back(MAKELONG(1252, usEnglish));
  return tables;
}

std::wstring stringValue(const void* info, const std::vector<DWORD>& tables, const wchar_t* name) {
  for (const DWORD table : tables) {
    wchar_t key[64];
    std::swprintf(key, sizeof key / sizeof *key, L"\\StringFileInfo\\%04x%04x\\%ls", HIWORD(table),
                  LOWORD(table), name);
    void* value = nullptr;
    UINT length = 0;
    // A table that lacks the name is passed over for the next. The length may count the
    // terminating null, so the copy stops at the first null within it.
    if (VerQueryValueW(info, key, &value, &length) && value)
      return std::wstring(static_cast<const wchar_t*>(value),
                          wcsnlen(static_cast<const wchar_t*>(value), length));
  }
  return {};
}
}  // namespace

std::wstring executablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      throw std::runtime_error("Windows does not tell the executable's path (error " +
                               std::to_string(GetLastError()) + ")");
    // A path that does not fit is cut and the buffer's full size returned, so only a smaller
    // length proves it whole. The buffer grows from 260 to 520 characters and so on.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // the path was cut: try again with room for a longer one
  }
}

VersionStrings versionStrings(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0)
    return {};
  std::vector<unsigned char> info(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data()))
    return {};
  const std::vector<DWORD> tables = usEnglishTables(info.data());
  return {stringValue(info.data(), tables, L"CompanyName"),
          stringValue(info.data(), tables, L"ProductName")};
}

}  // namespace Win32Host
