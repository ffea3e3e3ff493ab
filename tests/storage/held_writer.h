#pragma once

#include "staged_file_writer.h"
#include "worker_job.h"

#include <QSemaphore>

// Keeps the upload writer thread busy until released, so that what is handed to it meanwhile
// waits in its queue.
class HeldWriter {
 public:
  explicit HeldWriter(QThreadPool& writer) {
    startOn(writer, [this] {
      _started.release();
      _release.acquire();
      _finished.release();
    });
    _started.acquire();
  }
  // Only once the job has let go of this object's semaphores: a holder made next at the same
  // address must not be taken for this one.
  ~HeldWriter() {
    release();
    _finished.acquire();
  }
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
  QSemaphore _finished;
  bool _released = false;
};
