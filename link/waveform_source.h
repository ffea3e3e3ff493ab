#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

// A waveform's bytes exactly as stored, read in order from the start on the thread that sends
// them: a file of the library (a regular file or a named pipe) or an item of the asset store.
class WaveformSource {
 public:
  virtual ~WaveformSource() = default;
  // Reads on until `into` is full or the waveform ends: the count, 0 once it has ended. Fails
  // (fail()) as Unreadable.
  [[nodiscard]] virtual qint64 read(char* into, qint64 capacity) = 0;
  // Whether what was read is the waveform as it was when opened: a file written to, cut short or
  // grown meanwhile is not, one that another file replaced by name still is.
  [[nodiscard]] virtual bool unchanged() const = 0;
};

// Opens the waveform at `path`: from the asset store when the path names an asset (it contains
// "assets/" anywhere), else from the file system. Fails (fail()) as Missing when there is no such
// file or asset, as Unreadable when it is there and cannot be read. May block (a named pipe waits
// for a writer): never on the event loop.
[[nodiscard]] std::unique_ptr<WaveformSource> openWaveform(const QString& path);
