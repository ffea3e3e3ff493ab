/*
 * Cuts paths purely as text, without asking the file system. The root is measured first, then a
 * scan backwards from the end finds the last component, and its name is cut at the last full stop.
 */
#include "path_rules.h"

namespace {

constexpr char16_t libraryFolderName[] = u".vemra.data";

bool isSeparator(QChar c, PathStyle style) {
  return c == u'/' || (style == PathStyle::Windows && c == u'\\');
}

// Length of the root at the start of the path: leading separators, and on Windows a drive
// letter with its colon in front of them.
qsizetype rootLength(QStringView path, PathStyle style) {
  qsizetype n = 0;
  if (style == PathStyle::Windows && path.size() >= 2 && path[0].isLetter() && path[1] == u':')
    n = 2;
  while (n < path.size() && isSeparator(path[n], style))
    ++n;
  return n;
}

}  // namespace

PathParts splitPath(QStringView path, PathStyle style) {
  const qsizetype root = rootLength(path, style);
  qsizetype end = path.size();
  while (end > root && isSeparator(path[end - 1], style))
    --end;
  qsizetype start = end;
  while (start > root && !isSeparator(path[start - 1], style))
    --start;
  qsizetype folderEnd = start;
  // Drops the whole run of separators, so "/a//b.bin" gives the folder "/a"; stopping at the root
  // keeps "/" for "/b.bin".
  while (folderEnd > root && isSeparator(path[folderEnd - 1], style))
    --folderEnd;

  PathParts parts;
  parts.folder = path.first(folderEnd).toString();
  parts.fileName = path.sliced(start, end - start).toString();
  const qsizetype dot = parts.fileName.lastIndexOf(u'.');
  // A stop at index 0, as in ".bin", leaves the extension empty; "a.b.bin" gives "a.b" and ".bin".
  if (dot > 0) {
    parts.baseName = parts.fileName.first(dot);
    parts.extension = parts.fileName.sliced(dot);
  } else {
    parts.baseName = parts.fileName;
  }
  return parts;
}

QString PathParts::withEnding(QStringView ending) const {
  QString path = folder;
  // A root folder such as "/" already ends in one; another would give "//a.txt".
  if (!path.endsWith(u'/'))
    path += u'/';
  path += baseName;
  path += ending;
  return path;
}

QString libraryFolderPath(const QString& documentsDirectory, FolderSeparators separators) {
  QString folder = documentsDirectory;
  if (separators == FolderSeparators::Slashes)
    folder.replace(u'\\', u'/');
  folder += u'/';
  folder += QStringView(libraryFolderName);
  return folder;
}
