#pragma once

#include <string>

// The user's folders as the Windows shell knows them. Plain Win32, no Qt.
namespace Win32Host {

// The Documents known folder, as the shell reports it: an absolute path with backslashes.
// Throws std::runtime_error when the shell cannot name it.
[[nodiscard]] std::wstring documentsFolder();

// The roaming application-data known folder (RoamingAppData), likewise.
[[nodiscard]] std::wstring roamingAppDataFolder();

}  // namespace Win32Host
