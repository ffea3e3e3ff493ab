#pragma once

#include "worker_job.h"
#include <QByteArray>
#include <QFuture>
#include <QString>
#include <memory>

class CachedFile;

// A waveform loaded whole, exactly as stored, or why it could not be: it is not there at all, or
// it is there and cannot be read.
struct LoadedWaveform {
  QByteArray bytes;  // read into memory, unless `file` holds it
  // Set instead of `bytes` for a regular file brought into the page cache whole, which the system
  // sends from there (see cached_file.h).
  std::shared_ptr<const CachedFile> file{};
  bool failed = false;
  bool missing = false;  // when failed: nothing at the path, or no such asset
  QString failure{};     // when failed: what went wrong, for the log
};

// Loads a waveform whole on the loading thread, so that a file of hundreds of megabytes never
// holds the event loop: from the asset store when the path names an asset (it contains "assets/"
// anywhere), else from the file system: a regular file is brought into the page cache and held
// open, where that is how this system sends files; any other file is read into memory. A file
// larger than the machine's memory could never be held whole and fails. The result is taken back
// on the loop through the future; a future cancelled while the file loads stops the load soon,
// with no result. Never throws.
[[nodiscard]] QFuture<LoadedWaveform> loadWaveformLater(const QString& path);
