#pragma once

#include <QFileDevice>
#include <QString>

// How this system puts a write on the disk: a file's bytes, a folder's entries, and a file
// replaced by another in one step. Each blocks for as long as the disk takes (long on an SD
// card): never on the event loop. Each fails through fail() (core/failure.h).

// Syncs what was written to the open file.
void syncFile(QFileDevice& file);
// Syncs the folder's entries: a file renamed or created in it, a folder made in it. On Windows a
// rename is on the disk with the file system's journal and a folder cannot be synced: nothing to
// do there.
void syncFolder(const QString& folder);
// Replaces `to` by `from` in one step; a link at `to` is replaced itself. On Windows a file
// cannot be replaced while another program (a virus scanner, a reader of the file) holds it open;
// such holds are short, so the replace is tried again for about a second before it fails.
void replaceFile(const QString& from, const QString& to);
