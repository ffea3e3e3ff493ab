#pragma once

#include <QThreadPool>

// A pool of its own for one kind of work taken off the event loop, so that a picture being
// decoded never delays a waveform being loaded: one thread unless the work splits itself. Never
// deleted: work still under way when the program ends is simply dropped.
[[nodiscard]] inline QThreadPool& workerThread(QThreadPool*& pool, int threads = 1) {
  if (pool == nullptr) {
    pool = new QThreadPool;
    pool->setMaxThreadCount(threads);
  }
  return *pool;
}
