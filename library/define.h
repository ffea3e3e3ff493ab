#pragma once

// The kiosk launcher that starts the program on the board. Its presence marks the embedded host.
// The board's package installs it beside the program: a package may put nothing in /usr/local.
inline constexpr char embeddedLauncherPath[] = "/usr/bin/vemradyne-kiosk";

// True when the kiosk launcher is installed. Asked anew each time; nothing caches it.
[[nodiscard]] bool isEmbeddedHost();
