/*
 * Breaks an instant into calendar fields, as local time or UTC.
 */
#include "calendar_time.h"

std::tm localCalendar(std::time_t instant) {
  std::tm parts{};
  // Microsoft's version takes the result first, the reverse of C11's order.
  localtime_s(&parts, &instant);
  return parts;
}

std::tm utcCalendar(std::time_t instant) {
  std::tm parts{};
  gmtime_s(&parts, &instant);
  return parts;
}
