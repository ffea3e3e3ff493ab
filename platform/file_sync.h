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
// Replaces `to` by `from`; a link at `to` is replaced itself. A program that holds `to` open
// shared for deleting (the sender of a waveform) reads on from the old file, which goes once it is
// closed. On Windows a holder that does not share deleting (a virus scanner, an editor) stops the
// replace; such holds are mostly short, so it is tried again for about a second before it fails
// as InUse. Where the system cannot replace a held file in one step (Windows before 10 1607, FAT
// and exFAT volumes, Wine), the old file steps aside under a hidden name beside it first.
void replaceFile(const QString& from, const QString& to);
// Finishes in `folder` what replaceFile() left half done when the program ended in its midst (a
// power cut between the old file's stepping aside and the new one's taking its name): a file set
// aside gets its name back when nothing took it, and is removed otherwise. Where a replace is one
// step there is nothing to do. What cannot be finished is left for the next start: never fails.
void finishInterruptedReplaces(const QString& folder);
