#pragma once

// The kiosk launcher that starts the program on the board. Its presence marks the embedded host.
inline constexpr char embeddedLauncherPath[] = "/usr/local/bin/vemradyne-kiosk";

// True when the kiosk launcher is installed. Asked anew each time; nothing caches it.
[[nodiscard]] bool isEmbeddedHost();
