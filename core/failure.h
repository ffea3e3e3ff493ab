#pragma once

#include <QString>
#include <stdexcept>
#include <string>
#include <string_view>

// Fails the operation under way: throws std::runtime_error with a message that names the failing
// operation, what it was applied to and why, as in "cannot read /data/a.txt: No such file or
// directory". The one shape in which file and socket failures leave the place they are found.
[[noreturn]] inline void fail(std::string_view operation, const QString& subject,
                              const QString& why) {
  throw std::runtime_error(std::string(operation) + ' ' + subject.toStdString() + ": " +
                           why.toStdString());
}
