#pragma once

#include <QFileDevice>
#include <QString>

// What makes a write survive a power cut: the file's bytes synced before it is renamed into
// place, the folder synced after the rename so that the new name is on the disk too. Both block
// for as long as the disk takes (long on an SD card): never on the event loop.

// Syncs what was written to the open file. Throws std::runtime_error on failure.
void syncFile(QFileDevice& file);
// Syncs the folder's entries: a file renamed or created in it, a folder made in it. Throws
// std::runtime_error on failure. On Windows a rename is on the disk with the file system's
// journal and a folder cannot be synced: nothing to do there.
void syncFolder(const QString& folder);
