/*
 * Both the timer's turns and stop() go through noteTurn(), which measures the gap since the
 * previous turn and keeps the largest excess over the interval.
 */
#include "stall_meter.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr std::chrono::milliseconds interval{1};
}

StallMeter::StallMeter(QObject* parent) : QObject(parent) {
  _timer.setTimerType(Qt::PreciseTimer);
  _timer.setInterval(interval);
  connect(&_timer, &QTimer::timeout, this, &StallMeter::noteTurn);
}

void StallMeter::start() {
  _longestNs = 0;
  _lastTurnNs = 0;
  _clock.start();
  _timer.start();
}

void StallMeter::stop() {
  noteTurn();
  _timer.stop();
}

void StallMeter::noteTurn() {
  const qint64 now = _clock.nsecsElapsed();
  // A gap of 5 ms counts as 4 ms late; an early turn comes out negative and never replaces the
  // maximum.
  const qint64 late = now - _lastTurnNs - std::chrono::nanoseconds(interval).count();
  _longestNs = std::max(_longestNs, late);
  _lastTurnNs = now;
}
