#pragma once

// The program's name: its application name, which names its folder of per-user data, and the
// name it runs under.
inline constexpr char programName[] = "vemradyne";

// The kiosk launcher that starts the program on the board. Its presence marks the embedded host.
// The board's package installs it beside the program: a package may put nothing in /usr/local.
inline constexpr char embeddedLauncherPath[] = "/usr/bin/vemradyne-kiosk";

// True when the kiosk launcher is installed. Asked anew each time; nothing caches it.
[[nodiscard]] bool isEmbeddedHost();
