#pragma once

#include <QThreadPool>

// A pool of one thread, for one kind of work taken off the event loop; each kind has its own, so
// that a picture being decoded never delays a waveform being loaded. Never deleted: work still
// under way when the program ends is simply dropped.
[[nodiscard]] inline QThreadPool& workerThread(QThreadPool*& pool) {
  if (pool == nullptr) {
    pool = new QThreadPool;
    pool->setMaxThreadCount(1);
  }
  return *pool;
}
