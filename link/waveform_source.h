#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <memory>

class FileMapping;

// A waveform read whole, exactly as stored, or why it could not be: it is not there at all, or it
// is there and cannot be read.
struct LoadedWaveform {
  QByteArray bytes;
  bool failed = false;
  bool missing = false;  // when failed: nothing at the path, or no such asset
  QString failure{};     // when failed: what went wrong, for the log
  // Set when `bytes` are a view of the file mapped into memory (see mapped_file.h): holds the
  // mapping while they are in use, and those bytes go to system calls only.
  std::shared_ptr<const FileMapping> mapping{};
};

// Reads a waveform whole, on the loading threads, so that reading a file of hundreds of megabytes
// never holds the event loop: from the asset store when the path names an asset (it contains
// "assets/" anywhere), else from the file system: a regular file is mapped whole and brought into
// memory, any other file is copied into a buffer. The result is taken back on the loop through
// the future; a future cancelled while the file is read stops the read soon, with no result.
// Never throws.
[[nodiscard]] QFuture<LoadedWaveform> loadWaveformLater(const QString& path);
