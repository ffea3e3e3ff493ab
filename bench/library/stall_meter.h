#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Measures how late the event loop comes back: a fast repeating timer notes how much later than
// its interval each of its turns arrives, and keeps the worst.
class StallMeter final : public QObject {
  Q_OBJECT

 public:
  explicit StallMeter(QObject* parent = nullptr);

  void start();
  // Ends the measurement; the time since the last turn counts as a stall too.
  void stop();
  // The longest lateness seen, in nanoseconds.
  [[nodiscard]] qint64 longestStallNs() const { return _longestNs; }

 private:
  void noteTurn();

  QTimer _timer;
  QElapsedTimer _clock;
  qint64 _lastTurnNs = 0;
  qint64 _longestNs = 0;
};
