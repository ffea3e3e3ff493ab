// Sends one waveform file to ADDRESS:PORT the way the program does, and prints how long the
// delivery took and the process's peak memory, for the send benchmark.

#include "waveform_delivery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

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
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  QTextStream out(stdout);
  if (arguments.size() != 4) {
    out << "usage: " << arguments.value(0) << " FILE ADDRESS PORT" << Qt::endl;
    return 2;
  }
  const GeneratorEndpoint endpoint{QHostAddress(arguments[2]), quint16(arguments[3].toUInt())};
  const qint64 baselineKiB = statusKiB("VmRSS");
  QElapsedTimer sending;
  sending.start();
  deliverWaveform(arguments[1], endpoint, &application, [&](bool delivered) {
    const double seconds = double(sending.nsecsElapsed()) / 1e9;
    out << "delivered " << (delivered ? "yes" : "no") << " in " << QString::number(seconds, 'f', 6)
        << " s; memory before " << baselineKiB << " KiB, peak " << statusKiB("VmHWM") << " KiB"
        << Qt::endl;
    QCoreApplication::exit(delivered ? 0 : 1);
  });
  return QCoreApplication::exec();
}
