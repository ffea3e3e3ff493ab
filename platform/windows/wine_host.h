#pragma once

// Whether this Windows program runs under Wine rather than on Windows itself. Plain Win32, no Qt.
namespace Win32Host {

// True where the system library ntdll.dll is Wine's, which alone exports wine_get_version.
[[nodiscard]] bool runsUnderWine();

}  // namespace Win32Host
