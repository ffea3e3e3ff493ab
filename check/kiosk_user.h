#pragma once

#include <functional>

// The library and the preference file belong to the kiosk's user, so that is whose rights count.
namespace KioskUser {

// Run as root on a machine that has the kiosk user, runs `check` in a child process that has
// become that user, with the home and environment that the service gets. Run as root on one
// without it, runs nothing and says so in a FAIL line: root's own files are not the program's.
// Run as another user, runs it in this process, as that user. True when `check` is.
[[nodiscard]] bool runAsKioskUser(const std::function<bool()>& check);

}  // namespace KioskUser
