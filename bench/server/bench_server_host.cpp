// The upload server alone, for the benchmarks: the program's routes and limits on 127.0.0.1 and
// a port the system picks, named first on standard error. Commands on standard input measure
// the event loop from inside the process: "start" begins a measurement, "stop" prints the
// longest stall since then and the longest turn in the loop thread's processor time
// ("longest stall <ns> ns turn <ns> ns") on standard error.
#include "http_server.h"
#include "path_rules.h"
#include "turn_meter.h"
#include "user_folders.h"
#include "worker_pools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {
// How late the event loop comes back: a 1 ms timer notes how far past its interval each turn
// arrives and keeps the worst.
class LoopLateness final : public QObject {
 public:
  LoopLateness() {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(1);
    connect(&_timer, &QTimer::timeout, this, [this] { turn(); });
  }
  void start() {
    _worstNs = 0;
    _clock.start();
    _lastNs = 0;
    _timer.start();
  }
  [[nodiscard]] qint64 stop() {
    turn();
    _timer.stop();
    return _worstNs;
  }

 private:
  void turn() {
    const qint64 now = _clock.nsecsElapsed();
    _worstNs = std::max(_worstNs, now - _lastNs - 1'000'000);
    _lastNs = now;
  }
  QTimer _timer;
  QElapsedTimer _clock;
  qint64 _lastNs = 0;
  qint64 _worstNs = 0;
};
}  // namespace

int main(int argc, char* argv[]) {
  TurnTimedApplication<QCoreApplication> app(argc, argv);
  WorkerPools pools;
  HttpServer server(
      programRoutes(
          [] { return libraryFolderPath(hostDocumentsFolder(), FolderSeparators::AsGiven); },
          pools.uploadWriting, ServerNames::ofThisMachine()),
      ServerLimits(), ServerLog::standardStreams());
  server.listen(QHostAddress(QHostAddress::LocalHost), 0);
  std::fprintf(stderr, "listening on port %u\n", unsigned(server.port()));
  std::fflush(stderr);

  LoopLateness lateness;
  QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&commands, &QSocketNotifier::activated, [&] {
    char line[64];
    const ssize_t length = ::read(STDIN_FILENO, line, sizeof line - 1);
    if (length <= 0) {
      commands.setEnabled(false);
      return;
    }
    for (const QByteArray& command : QByteArray(line, length).split('\n')) {
      if (command == "start") {
        lateness.start();
        app.resetLongestTurn();
      } else if (command == "stop") {
        std::fprintf(stderr, "longest stall %lld ns turn %lld ns\n",
                     static_cast<long long>(lateness.stop()),
                     static_cast<long long>(app.longestTurnNs()));
        std::fflush(stderr);
      }
    }
  });
  return app.exec();
}
