// Sends one waveform file to ADDRESS:PORT the way the program does, and prints how long the
// delivery took, the process's peak memory, and the event loop's longest stall (a 1 ms timer) and
// longest turn meanwhile, for the send benchmark. With --idle SECONDS it runs the same meters on an
// idle event loop, the reference beside another sender.

#include "stall_meter.h"
#include "turn_meter.h"
#include "waveform_delivery.h"
#include "worker_pools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>

namespace {
// A figure of /proc/self/status in KiB ("VmHWM": the peak resident size, "VmRSS": the current one).
qint64 statusKiB(const QByteArray& field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
    if (line.startsWith(field + ':'))
      return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
  return -1;
}
}  // namespace

int main(int argc, char* argv[]) {
  TurnTimedApplication<QCoreApplication> application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  QTextStream out(stdout);
  StallMeter meter;
  const auto reportLoop = [&] {
    meter.stop();
    out << "loop stall " << QString::number(meter.longestStallNs() / 1e6, 'f', 1)
        << " ms, longest turn " << QString::number(application.longestTurnNs() / 1e6, 'f', 1)
        << " ms" << Qt::endl;
  };
  if (arguments.size() == 3 && arguments[1] == QLatin1String("--idle")) {
    meter.start();
    QTimer::singleShot(int(arguments[2].toDouble() * 1000), [&] {
      reportLoop();
      QCoreApplication::quit();
    });
    return QCoreApplication::exec();
  }
  if (arguments.size() != 4) {
    out << "usage: " << arguments.value(0) << " FILE ADDRESS PORT" << Qt::endl;
    return 2;
  }
  const GeneratorEndpoint endpoint{QHostAddress(arguments[2]), quint16(arguments[3].toUInt())};
  const qint64 baselineKiB = statusKiB("VmRSS");
  QElapsedTimer sending;
  sending.start();
  meter.start();
  WorkerPools pools;
  deliverWaveform(arguments[1], endpoint, pools.sending, &application,
                  [&](const std::optional<Failure>& failure) {
                    const bool delivered = !failure;
                    const double seconds = double(sending.nsecsElapsed()) / 1e9;
                    out << "delivered " << (delivered ? "yes" : "no") << " in "
                        << QString::number(seconds, 'f', 6) << " s; memory before " << baselineKiB
                        << " KiB, peak " << statusKiB("VmHWM") << " KiB" << Qt::endl;
                    reportLoop();
                    QCoreApplication::exit(delivered ? 0 : 1);
                  });
  return QCoreApplication::exec();
}
