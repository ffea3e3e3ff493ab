#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>

// What makes a write survive a power cut: the file's bytes synced before it is renamed into
// place, the folder synced after the rename so that the new name is on the disk too. Both block
// for as long as the disk takes (long on an SD card): never on the event loop.

// Syncs what was written to the open file. Throws std::runtime_error on failure.
void syncFile(QFileDevice& file);
// Syncs the folder's entries: a file renamed or created in it, a folder made in it. Throws
// std::runtime_error on failure. On Windows a rename is on the disk with the file system's
// journal and a folder cannot be synced: nothing to do there.
void syncFolder(const QString& folder);
// The folders that making `folder` with its missing parents creates, the deepest first; none
// when it exists. Asked before the folder is made, for syncPlaced().
[[nodiscard]] QStringList missingFolders(const QString& folder);
// Syncs `folder`, into which a file was just renamed, and the folder holding each of `created`
// (what missingFolders() named before a write made them), so that the file's name and every
// folder made for it are on the disk. Throws std::runtime_error on failure.
void syncPlaced(const QString& folder, const QStringList& created);

// Replaces `to` by `from` in one step; a link at `to` is replaced itself. Throws
// std::runtime_error on failure. On Windows a file cannot be replaced while another program (a
// virus scanner, a reader of the file) holds it open; such holds are short, so the replace is
// tried again for about a second before it fails.
void replaceFile(const QString& from, const QString& to);
