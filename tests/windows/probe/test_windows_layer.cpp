// The Windows layer on Windows itself or under Wine: the known folders are absolute folders that
// exist, the executable's version strings are read as its resources hold them, and the preference
// file is made in the folders they name below the roaming folder. The executable's icon, the one Qt
// gives its windows and Explorer shows, holds each size it should and loads at the smallest and
// largest.
#include "expected_names.h"
#include "known_folders.h"
#include "preference_folder.h"
#include "version_strings.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {
int passed = 0;
int failed = 0;

void check(bool ok, const char* what, const std::wstring& seen) {
  (ok ? passed : failed) += 1;
  std::wprintf(L"%ls %hs: \"%ls\"\n", ok ? L"PASS" : L"FAIL", what, seen.c_str());
}

// wchar_t holds UTF-16 on Windows, so the conversions copy the units as they are.
std::u16string utf16(const std::wstring& text) { return {text.begin(), text.end()}; }

std::wstring wide(const std::u16string& text) { return {text.begin(), text.end()}; }

bool isAbsolute(const std::wstring& path) {
  const bool drive = path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
  return drive || path.rfind(L"\\\\", 0) == 0;
}

bool isFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes `folder` below `parent` one level at a time, as the program's store does, and writes a
// file into it; true when the file could be written where the path says.
bool canHoldAFile(const std::wstring& parent, const std::wstring& folder) {
  for (std::size_t end = folder.find(L'/', parent.size() + 1);; end = folder.find(L'/', end + 1)) {
    CreateDirectoryW(folder.substr(0, end).c_str(), nullptr);
    if (end == std::wstring::npos)
      break;
  }
  const std::wstring file = folder + L"/preferences.json";
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(handle);
  return DeleteFileW(file.c_str()) != 0;
}

std::wstring withoutVersionInformation() {
  wchar_t folder[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, folder);
  const std::wstring path = std::wstring(folder) + L"no-version-information.txt";
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE)
    CloseHandle(handle);
  return path;
}

// The sizes of the icon group IDI_ICON1 of this executable, in the order its resources list them,
// each only if its image is there too; none without the group.
std::vector<int> iconSizes() {
  const HMODULE self = GetModuleHandleW(nullptr);
  const HRSRC group = FindResourceW(self, L"IDI_ICON1", RT_GROUP_ICON);
  if (!group)
    return {};
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(self, group)));
  const DWORD size = SizeofResource(self, group);
  // The group's header is three words, each entry 14 bytes: width and height (0 for 256), colours,
  // reserved, planes, bits per pixel, the image's size, the image's resource number.
  if (!data || size < 6)
    return {};
  const int count = data[4] | data[5] << 8;
  std::vector<int> sizes;
  for (int i = 0; i < count && 6 + 14 * DWORD(i + 1) <= size; ++i) {
    const BYTE* entry = data + 6 + 14 * i;
    const int id = entry[12] | entry[13] << 8;
    if (FindResourceW(self, MAKEINTRESOURCEW(id), RT_ICON))
      sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
  }
  return sizes;
}

std::wstring listed(const std::vector<int>& sizes) {
  std::wstring text;
  for (int size : sizes)
    text += (text.empty() ? L"" : L" ") + std::to_wstring(size);
  return text;
}

void checkIcon() {
  const std::vector<int> expected{ICON_SIZES};
  const std::vector<int> sizes = iconSizes();
  check(sizes == expected, "the icon group holds the sizes expected of it", listed(sizes));
  for (int size : expected) {
    if (size != expected.front() && size != expected.back())
      continue;
    const HANDLE icon =
        LoadImageW(GetModuleHandleW(nullptr), L"IDI_ICON1", IMAGE_ICON, size, size, 0);
    check(icon != nullptr, "the icon loads at its smallest and largest size",
          std::to_wstring(size));
    if (icon)
      DestroyIcon(static_cast<HICON>(icon));
  }
}

void run() {
  const std::wstring documents = Win32Host::documentsFolder();
  check(isAbsolute(documents) && isFolder(documents),
        "the Documents known folder is an absolute folder that exists", documents);
  const std::wstring roaming = Win32Host::roamingAppDataFolder();
  check(isAbsolute(roaming) && isFolder(roaming),
        "the roaming application-data folder is an absolute folder that exists", roaming);

  const std::wstring executable = Win32Host::executablePath();
  check(isAbsolute(executable) && GetFileAttributesW(executable.c_str()) != INVALID_FILE_ATTRIBUTES,
        "the executable's path is absolute and names the executable", executable);
  const Win32Host::VersionStrings names = Win32Host::versionStrings(executable);
  check(names.companyName == L"" COMPANY_NAME, "the company name is read as written",
        names.companyName);
  check(names.productName == L"" PRODUCT_NAME, "the product name is read as written",
        names.productName);

  for (const std::wstring& path :
       {withoutVersionInformation(), std::wstring(L"C:\\no\\such\\file.exe")}) {
    const Win32Host::VersionStrings none = Win32Host::versionStrings(path);
    check(none.companyName.empty() && none.productName.empty(),
          "a file without version information gives no names", path);
  }

  // Where a user looks for the preference file: the folders named after the company and the
  // product below the roaming folder, as Explorer shows them.
  const std::wstring folder = wide(PreferenceFolder::windowsFolder(
      utf16(roaming), utf16(names.companyName), utf16(names.productName), utf16(executable)));
  const std::wstring shown = roaming + L"\\" COMPANY_FOLDER L"\\" PRODUCT_FOLDER;
  // Gone first (an earlier run leaves them empty), so that only this run can have made them.
  RemoveDirectoryW(shown.c_str());
  RemoveDirectoryW((roaming + L"\\" COMPANY_FOLDER).c_str());
  check(canHoldAFile(roaming, folder) && isFolder(shown),
        "the preference file is made in the roaming folder's company and product folders", folder);
  checkIcon();
}
}  // namespace

int main() {
  try {
    run();
  } catch (const std::exception& error) {
    ++failed;
    std::wprintf(L"FAIL the layer threw: %hs\n", error.what());
  }
  std::wprintf(L"windows layer: %d checks passed, %d failed\n", passed, failed);
  std::fflush(stdout);  // the last line, seen before the process goes
  return failed == 0 ? 0 : 1;
}
