#pragma once

#include <QString>
#include <functional>

// The platform's per-user documents folder. The lookup is registered at start-up; until then,
// or when its registration failed, asking for the folder fails.
namespace DocumentsDirectory {

using Lookup = std::function<QString()>;

void registerLookup(Lookup lookup);

// The documents folder as an absolute path. Throws std::runtime_error when it cannot be had.
[[nodiscard]] QString path();

// The lookup of this host: on Windows the shell's Documents known folder, elsewhere the folder
// QStandardPaths reports, which must exist or be creatable as an absolute path.
[[nodiscard]] QString hostDocumentsFolder();

}  // namespace DocumentsDirectory
