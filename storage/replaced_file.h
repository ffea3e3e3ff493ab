#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` by one holding `bytes`, on the disk before it returns: the bytes go
// to a temporary file beside it, which is synced, renamed over the file, and then its folder and
// every folder above that this write created are synced. A failed write leaves the old file and
// no temporary one. One writer of a path at a time: the temporary name is the path's own with
// ".new" added. Blocks for as long as the disk takes; fails through fail() (core/failure.h).
void replaceFileDurably(const QString& path, const QByteArray& bytes);
