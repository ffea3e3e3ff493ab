/*
 * Adds the process's user and system time over all its threads, in milliseconds.
 */
#include "processor_time.h"

#include <sys/resource.h>

double processorMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}
