#pragma once

#include <QString>
#include <functional>

// The platform's per-user documents folder, as the program's start hands it to the library scan
// and the upload server (hostDocumentsFolder() in user_folders.h is this host's).
namespace DocumentsDirectory {

// Names the documents folder; fails when the platform cannot tell it. An empty lookup stands for
// a platform whose lookup could not be registered.
using Lookup = std::function<QString()>;

// The folder the lookup names, as an absolute path. Fails through fail() (core/failure.h) when
// there is no lookup or it names no absolute path, and as the lookup fails when it does.
[[nodiscard]] QString absolutePath(const Lookup& lookup);

}  // namespace DocumentsDirectory
