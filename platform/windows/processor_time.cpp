/*
 * Adds up the kernel and user time Windows has counted for this process, or gives 0 when the query
 * fails.
 */
#include "processor_time.h"

#include <windows.h>

double processorMilliseconds() {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
    return 0;
  // In units of 100 ns.
  const auto ms = [](const FILETIME& t) {
    // The halves join into one 64-bit count: high 1 and low 0 make 4,294,967,296 units, or
    // 429,496.7296 ms.
    return double((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           1e4;
  };
  return ms(kernel) + ms(user);
}
