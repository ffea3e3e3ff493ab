#pragma once

#include <QString>

// One line of the check's report: whether that part of the board is ready, and in plain words why.
struct CheckLine {
  bool ok;
  QString text;
};
