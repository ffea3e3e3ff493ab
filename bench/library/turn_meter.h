#pragma once

#include <QtGlobal>
#include <algorithm>
#include <ctime>

// The event loop's longest turn: the processor time that the handling of one event takes, timed
// around every event the application delivers. Processor time of this thread only, so another
// program's load on the machine does not lengthen it, unlike a stall seen from outside.
template <class Application>
class TurnTimedApplication final : public Application {
 public:
  using Application::Application;

  bool notify(QObject* receiver, QEvent* event) override {
    if (_depth > 0)  // an event sent while handling another is part of that turn
      return Application::notify(receiver, event);
    ++_depth;
    const qint64 start = threadCpuNs();
    const bool handled = Application::notify(receiver, event);
    _longestNs = std::max(_longestNs, threadCpuNs() - start);
    --_depth;
    return handled;
  }

  void resetLongestTurn() { _longestNs = 0; }
  [[nodiscard]] qint64 longestTurnNs() const { return _longestNs; }

 private:
  static qint64 threadCpuNs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
  }

  int _depth = 0;
  qint64 _longestNs = 0;
};
