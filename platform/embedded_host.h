#pragma once

// Whether the file at `path` is there, asked as cheaply as the system allows: it is asked before
// every description the scan reads.
[[nodiscard]] bool pathExists(const char* path);
