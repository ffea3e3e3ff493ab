#pragma once

#include <string>

// The version information that an executable carries in its resources. Plain Win32, no Qt.
namespace Win32Host {

// Two names from the U.S. English string table; each is empty when the file has none.
struct VersionStrings {
  std::wstring companyName;
  std::wstring productName;
};

// The full path of the running executable. Throws std::runtime_error when Windows cannot tell.
[[nodiscard]] std::wstring executablePath();

// The names in the version information of the file at `path`; a file without version
// information, or one that cannot be read, gives empty names.
[[nodiscard]] VersionStrings versionStrings(const std::wstring& path);

}  // namespace Win32Host
