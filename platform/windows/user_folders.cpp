/*
 * Hands the host's folders to Qt code as QStrings. The preference folder is derived from the
 * roaming data folder, the executable's path and the names in its version information, which are
 * empty when it has none.
 */
#include "user_folders.h"

#include "known_folders.h"
#include "preference_folder.h"
#include "version_strings.h"

namespace {
std::u16string utf16(const std::wstring& text) {
  return QString::fromStdWString(text).toStdU16String();
}
}  // namespace

QString hostDocumentsFolder() { return QString::fromStdWString(Win32Host::documentsFolder()); }

QString hostPreferenceFolder() {
  const std::wstring executable = Win32Host::executablePath();
  const Win32Host::VersionStrings names = Win32Host::versionStrings(executable);
  return QString::fromStdU16String(PreferenceFolder::windowsFolder(
      utf16(Win32Host::roamingAppDataFolder()), utf16(names.companyName), utf16(names.productName),
      utf16(executable)));
}
