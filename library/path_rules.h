#pragma once

#include "path_style.h"

#include <QString>
#include <QStringView>

// A path taken apart by the host's rules. The root (a leading separator, a drive) belongs to
// no component and stays in the folder part.
struct PathParts {
  QString folder;     // the path without its last component and the separators before it
  QString fileName;   // the last non-empty component
  QString baseName;   // the file name without its extension
  QString extension;  // from the last full stop on, unless that stop starts the name; else empty

  // The folder part, "/", the base name and the given ending: how side files are found.
  [[nodiscard]] QString withEnding(QStringView ending) const;

  friend bool operator==(const PathParts&, const PathParts&) = default;
};

[[nodiscard]] PathParts splitPath(QStringView path, PathStyle style);

// How the library folder's path keeps the documents directory's separators. The scan turns every
// backslash into "/" on every host, so that all paths the library hands out use "/"; the upload
// handler keeps the directory as the platform gave it, so on Windows its paths mix both
// separators (the file system takes both).
enum class FolderSeparators { Slashes, AsGiven };

// The library folder inside a documents directory: the directory, "/" and the folder's name.
[[nodiscard]] QString libraryFolderPath(const QString& documentsDirectory,
                                        FolderSeparators separators);
