#pragma once

#include <ctime>

// An instant broken down into the calendar's fields, by the system's thread-safe calls: in the
// machine's local time (its time zone and summer time), and in UTC.
[[nodiscard]] std::tm localCalendar(std::time_t instant);
[[nodiscard]] std::tm utcCalendar(std::time_t instant);
