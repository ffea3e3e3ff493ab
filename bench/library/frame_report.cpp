/*
 * Times a window's frames against a launch stamp from the environment. The stamp is parsed once
 * and kept, and an awaited frame prints one line before handing control on; a timer ends the wait
 * if the event loop still runs when it expires.
 */
#include "frame_report.h"

#include "failure.h"
#include "processor_time.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {
qint64 launchedAtMicroseconds() {
  const QByteArray stamp = qgetenv("VEM_BENCH_LAUNCHED_AT");
  const QList<QByteArray> parts = stamp.split('.');
  bool secondsOk = false, microsOk = false;
  const qint64 seconds = parts.value(0).toLongLong(&secondsOk);
  // The fraction is padded on the right, or cut, to six digits: "12.5" gives 500000 and so
  // 12500000 in all. A missing fraction would pass as zeros, which is why the number of parts is
  // checked too.
  const qint64 micros = parts.value(1).leftJustified(6, '0', true).toLongLong(&microsOk);
  if (parts.size() != 2 || !secondsOk || !microsOk)
    fail({FailureKind::Other,
          QStringLiteral("VEM_BENCH_LAUNCHED_AT holds no launch time (seconds.microseconds)")});
  return seconds * 1000000 + micros;
}

double millisecondsSinceLaunch() {
  static const qint64 launched = launchedAtMicroseconds();
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return double(now.count() - launched) / 1e3;
}
}  // namespace

namespace FrameReport {

void atNextFrame(QQuickWindow& window, const QString& what, std::function<void()> then) {
  millisecondsSinceLaunch();  // reads the launch time now, so that a missing one fails at once
  // Shared, because the slot needs the handle that connect() returns only after the slot is made.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                                 [what, then = std::move(then), connection] {
                                   // Comes first, so that frames caused by `then` are not reported
                                   // again.
                                   QObject::disconnect(*connection);
                                   std::printf("%s %.1f %.1f\n", qPrintable(what),
                                               millisecondsSinceLaunch(), processorMilliseconds());
                                   std::fflush(stdout);
                                   then();
                                 });
}

void giveUpAfterSeconds(int seconds) {
  QTimer::singleShot(std::chrono::seconds(seconds), qApp, [] {
    std::fprintf(stderr, "the awaited frame did not come\n");
    QCoreApplication::exit(1);
  });
}

}  // namespace FrameReport
