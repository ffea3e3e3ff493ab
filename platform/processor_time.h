#pragma once

// The processor time of the whole process so far, every thread, user and system, in
// milliseconds. On POSIX hosts the launcher's own share before it executed the program is
// included, the same for every program launched.
[[nodiscard]] double processorMilliseconds();
