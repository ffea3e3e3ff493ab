#pragma once

#include "staged_file_writer.h"

#include <QSemaphore>
#include <QThreadPool>

// Keeps the upload writer thread busy until released, so that what is handed to it meanwhile
// waits in its queue.
class HeldWriter {
 public:
  HeldWriter() {
    uploadWriterThread().start([this] {
      _started.release();
      _release.acquire();
    });
    _started.acquire();
  }
  ~HeldWriter() { release(); }
  HeldWriter(const HeldWriter&) = delete;
  HeldWriter& operator=(const HeldWriter&) = delete;
  void release() {
    if (!_released)
      _release.release();
    _released = true;
  }

 private:
  QSemaphore _started;
  QSemaphore _release;
  bool _released = false;
};
