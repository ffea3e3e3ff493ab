#pragma once

#include <QString>
#include <functional>

// The platform's per-user documents folder, as the program's start hands it to the library scan
// and the upload server.
namespace DocumentsDirectory {

// Names the documents folder; throws std::runtime_error when the platform cannot tell it. An
// empty lookup stands for a platform whose lookup could not be registered.
using Lookup = std::function<QString()>;

// The folder the lookup names, as an absolute path. Throws std::runtime_error when there is no
// lookup, it fails, or it names no absolute path.
[[nodiscard]] QString absolutePath(const Lookup& lookup);

// The lookup of this host: on Windows the shell's Documents known folder, elsewhere the folder
// QStandardPaths reports, which must exist or be creatable as an absolute path.
[[nodiscard]] QString hostDocumentsFolder();

}  // namespace DocumentsDirectory
