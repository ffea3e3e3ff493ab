#pragma once

#include <QString>
#include <cstddef>

// The reference for the scan benchmark: the file-system calls a scan of the library cannot do
// without (one listing, the existence tests of the side files and of the kiosk launcher, the
// description reads), made in a plain loop with POSIX calls and nothing else.
namespace PlainScan {

struct Counts {
  size_t listed = 0;
  size_t waveforms = 0;
  size_t descriptions = 0;
  size_t descriptionBytes = 0;
};

// Fails through fail() (core/failure.h) when the folder cannot be listed or a description cannot
// be read.
Counts run(const QString& folder);

}  // namespace PlainScan
