// The scan benchmark: writes a library of 10,000 waveform files with all their side files (40,000
// files) into DOCUMENTS, then times the program's scan of it against the same file-system calls
// made in a plain loop, and measures the longest stall of the event loop while the scan runs,
// beside the same meter on an idle loop.

#include "library_scan.h"
#include "plain_scan.h"
#include "sample_library.h"
#include "stall_meter.h"
#include "turn_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {
constexpr int timedRounds = 5;
constexpr int stallRounds = 3;

struct ScanRun {
  qsizetype entries = 0;
  double seconds = 0;
  qint64 longestStallNs = 0;
};

// One whole scan on the event loop, from its start to its end, as the home screen runs it.
ScanRun runScan(ScanPlatform& platform, StallMeter* meter = nullptr) {
  ScanRun run;
  QEventLoop loop;
  QElapsedTimer clock;
  if (meter)
    meter->start();
  clock.start();
  LibraryScan::start(
      platform,
      {[](const QString&) {}, [&](LibraryEntry) { ++run.entries; }, [](const QString&) {},
       [&] {
         run.seconds = double(clock.nsecsElapsed()) / 1e9;
         loop.quit();
       }},
      &loop);
  loop.exec();
  if (meter) {
    meter->stop();
    run.longestStallNs = meter->longestStallNs();
  }
  return run;
}

// The same meter on an event loop with nothing to do, for as long as a scan takes: what the
// machine itself (its other load, the scheduler) adds to every stall figure.
qint64 idleStallNs(StallMeter& meter, double seconds) {
  QEventLoop loop;
  QTimer::singleShot(std::chrono::milliseconds(qint64(seconds * 1e3)), &loop, &QEventLoop::quit);
  meter.start();
  loop.exec();
  meter.stop();
  return meter.longestStallNs();
}

double timePlainScan(const QString& folder, PlainScan::Counts& counts) {
  QElapsedTimer clock;
  clock.start();
  counts = PlainScan::run(folder);
  return double(clock.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString milliseconds(double seconds) {
  return QString::number(seconds * 1e3, 'f', 1) + QStringLiteral(" ms");
}

QString list(const std::vector<double>& seconds) {
  QStringList parts;
  for (double s : seconds)
    parts << QString::number(s * 1e3, 'f', 1);
  return parts.join(u' ');
}
}  // namespace

int main(int argc, char* argv[]) {
  TurnTimedApplication<QCoreApplication> application(argc, argv);
  QTextStream out(stdout);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 2) {
    out << "usage: " << arguments.value(0) << " DOCUMENTS_FOLDER" << Qt::endl;
    return 2;
  }
  const QString documents = arguments[1];
  const QString folder = SampleLibrary::write(documents);
  HostScanPlatform platform([documents] { return documents; });

  // One of each first, so that both find the folder in the kernel's caches.
  PlainScan::Counts counts;
  timePlainScan(folder, counts);
  const ScanRun warmUp = runScan(platform);
  if (warmUp.entries != SampleLibrary::waveformCount ||
      counts.descriptions != SampleLibrary::waveformCount) {
    out << "the scan found " << warmUp.entries << " entries and the plain loop "
        << counts.descriptions << " descriptions, not " << SampleLibrary::waveformCount << Qt::endl;
    return 1;
  }

  std::vector<double> scanSeconds, plainSeconds;
  for (int round = 0; round < timedRounds; ++round) {
    // Alternating which goes first, so that neither always runs on the other's leftovers.
    if (round % 2)
      plainSeconds.push_back(timePlainScan(folder, counts));
    scanSeconds.push_back(runScan(platform).seconds);
    if (round % 2 == 0)
      plainSeconds.push_back(timePlainScan(folder, counts));
  }

  StallMeter meter;
  std::vector<double> stalls, idleStalls, turns;
  for (int round = 0; round < stallRounds; ++round) {
    application.resetLongestTurn();
    stalls.push_back(double(runScan(platform, &meter).longestStallNs) / 1e9);
    turns.push_back(double(application.longestTurnNs()) / 1e9);
    idleStalls.push_back(double(idleStallNs(meter, scanSeconds[0])) / 1e9);
  }

  const double scan = median(scanSeconds), plain = median(plainSeconds);
  out << "library: " << SampleLibrary::waveformCount
      << " waveform files, each with .txt, .png and .neg (" << counts.listed << " items listed)"
      << Qt::endl;
  out << "scan (median of " << timedRounds << "): " << milliseconds(scan)
      << "  runs ms: " << list(scanSeconds) << Qt::endl;
  out << "plain loop of the same calls (median of " << timedRounds << "): " << milliseconds(plain)
      << "  runs ms: " << list(plainSeconds) << Qt::endl;
  out << "time ratio, scan / plain loop: " << QString::number(scan / plain, 'f', 2)
      << " (target <= 2)" << Qt::endl;
  out << "longest event-loop stall during the scan: "
      << milliseconds(*std::max_element(stalls.begin(), stalls.end())) << " (target <= 30 ms)"
      << "  per scan ms: " << list(stalls) << Qt::endl;
  out << "longest turn of the event loop during the scan, processor time: "
      << milliseconds(*std::max_element(turns.begin(), turns.end()))
      << "  per scan ms: " << list(turns) << Qt::endl;
  out << "longest stall of the idle event loop over as long a time (reference): "
      << milliseconds(*std::max_element(idleStalls.begin(), idleStalls.end()))
      << "  per round ms: " << list(idleStalls) << Qt::endl;
  return 0;
}
