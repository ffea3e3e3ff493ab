#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

// A waveform read whole, exactly as stored, or why it could not be: it is not there at all, or it
// is there and cannot be read.
struct LoadedWaveform {
  QByteArray bytes;
  bool failed = false;
  bool missing = false;  // when failed: nothing at the path, or no such asset
  QString failure;       // when failed: what went wrong, for the log
};

// Reads a waveform whole: from the asset store when the path names an asset (it contains
// "assets/" anywhere), else from the file system. Never throws. Safe to call from any thread.
[[nodiscard]] LoadedWaveform loadWaveform(const QString& path);

// loadWaveform() on the loading thread, so that reading a file of hundreds of megabytes never
// holds the event loop; the result is taken back on the loop through the future.
[[nodiscard]] QFuture<LoadedWaveform> loadWaveformLater(const QString& path);
