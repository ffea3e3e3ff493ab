#pragma once

#include "later.h"
#include "thread_handoff.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>
#include <utility>

namespace WorkerJobDetail {
template <typename Job>
class HandedJob final : public QRunnable {
 public:
  explicit HandedJob(Job job) : _job(std::move(job)) {}
  void run() override {
    takeOver(this);
    _job();
  }

 private:
  Job _job;
};
}  // namespace WorkerJobDetail

// Runs `job` (a callable, which may be move-only) on one of `pool`'s threads: the one way work
// leaves the event loop for a worker.
template <typename Job>
void startOn(QThreadPool& pool, Job&& job) {
  auto* handed = new WorkerJobDetail::HandedJob<std::decay_t<Job>>(std::forward<Job>(job));
  handOff(handed);
  pool.start(handed);
}

// Runs `work(promise)` on one of `pool`'s threads, which adds one result to the promise (or none,
// once the future is cancelled), and gives the future of that result, for a QFutureWatcher on the
// application's loop, which takes the result with takeResult(). The worker lets its promise go
// on that loop: the result is freed with the last hold on it, and the loop may still be reading
// it.
template <typename T, typename Work>
[[nodiscard]] QFuture<T> resultLater(QThreadPool& pool, Work&& work) {
  QPromise<T> promise;
  QFuture<T> future = promise.future();
  startOn(pool, [promise = std::move(promise), work = std::forward<Work>(work)]() mutable {
    promise.start();
    if (!promise.isCanceled())  // a job cancelled before it starts is never done
      work(promise);
    if (const QFuture<T> made = promise.future(); made.resultCount() > 0)
      handOff(&*made.begin());  // the result stays where it is until the future goes
    promise.finish();
    later(QCoreApplication::instance(), [done = std::move(promise)] {});
  });
  return future;
}

// The result of a finished future that resultLater() gave, which holds one.
template <typename T>
[[nodiscard]] T takeResult(const QFuture<T>& future) {
  const T& result = *future.begin();
  takeOver(&result);
  return result;
}
