#pragma once

#include "file_sync.h"

#include <QString>
#include <QStringList>

// What makes a write survive a power cut: the file's bytes synced before it is renamed into
// place, the folder synced after the rename so that the new name is on the disk too, and so is
// every folder made for it. The system's own calls for each step are in file_sync.h. All of it
// blocks for as long as the disk takes (long on an SD card): never on the event loop.

// The folders that making `folder` with its missing parents creates, the deepest first; none
// when it exists. Asked before the folder is made, for syncPlaced().
[[nodiscard]] QStringList missingFolders(const QString& folder);
// Syncs `folder`, into which a file was just renamed, and the folder holding each of `created`
// (what missingFolders() named before a write made them), so that the file's name and every
// folder made for it are on the disk. Fails through fail() (core/failure.h).
void syncPlaced(const QString& folder, const QStringList& created);
