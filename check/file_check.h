#pragma once

#include "check_line.h"

// Whether the user this process runs as can write what the program writes: files inside the
// library folder, the preference file through a temporary file beside it. A folder that is not
// there yet counts as writable when the user can make it, since the program makes missing folders.
namespace FileCheck {

[[nodiscard]] CheckLine checkLibraryFolder();
[[nodiscard]] CheckLine checkPreferenceFile();

}  // namespace FileCheck
