#pragma once

#include <QString>

// The user's own folders, as this host names them. Each fails when the host cannot name it:
// through fail() (core/failure.h), or on Windows with the shell's own std::runtime_error.

// The per-user documents folder: on Windows the shell's Documents known folder, with its
// backslashes as the shell gives them; elsewhere the folder QStandardPaths reports, which must
// exist or be creatable as an absolute path, with the host's separators.
[[nodiscard]] QString hostDocumentsFolder();

// Where this host keeps the program's per-user application data, the preference file among it: on
// Windows the roaming application-data folder, then the company and the product named in the
// executable's version information (preference_folder.h); elsewhere the folder QStandardPaths
// reports. The folders are made when a file is first written there.
[[nodiscard]] QString hostPreferenceFolder();
