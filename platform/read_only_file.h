#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// A file read from its start to its end by the system's own calls, on a thread that may wait for
// it, and asked at the end whether it was written to meanwhile. Another file may take its name
// while it is open (an upload replacing it): this one stays open as it was, and unchanged.
// Closed with the object.
class ReadOnlyFile {
 public:
  // Opens `path` for reading. Fails (fail()) as Missing when nothing is there, as Unreadable when
  // something is that cannot be read as a file (a folder, no permission). Opening a named pipe
  // waits for a program to open it for writing.
  explicit ReadOnlyFile(const QString& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Reads on from where the last read ended until `into` is full or the file ends: the count, 0
  // once it has ended. A pipe is waited for until either. Fails as Unreadable.
  [[nodiscard]] qint64 read(char* into, qint64 capacity);
  // Whether the file is still the one opened, with the size and modification time it had then.
  // What has no such state (a pipe) counts as unchanged.
  [[nodiscard]] bool unchanged() const { return _stamp() == _opened; }

 private:
  // What a write to a regular file moves, and which file it is.
  struct Stamp {
    quint64 volume = 0;
    quint64 file = 0;
    qint64 size = 0;
    qint64 modified = 0;  // in the system's own unit
    friend bool operator==(const Stamp& a, const Stamp& b) {
      return a.volume == b.volume && a.file == b.file && a.size == b.size &&
             a.modified == b.modified;
    }
  };
  // Nothing when it is not a regular file, or when the system cannot say.
  [[nodiscard]] std::optional<Stamp> _stamp() const;

  qintptr _handle;  // the system's, widened
  std::optional<Stamp> _opened;
};
