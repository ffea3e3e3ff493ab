#pragma once

#include <QString>
#include <functional>

class QQuickWindow;

// Tells on standard output when a window shows its frames, in milliseconds since the benchmark
// launched the program: the launcher puts its launch time, as bash's EPOCHREALTIME gives it
// (seconds since the epoch with microseconds), into VEM_BENCH_LAUNCHED_AT.
namespace FrameReport {

// At the window's next frame, prints "<what> <milliseconds since launch> <processor milliseconds>"
// and then runs `then`.
void atNextFrame(QQuickWindow& window, const QString& what, std::function<void()> then);

// Quits with a failure when the frames the benchmark waits for have not come in time.
void giveUpAfterSeconds(int seconds);

}  // namespace FrameReport
