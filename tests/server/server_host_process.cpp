/*
 * Runs the server host as a child process with a home folder of its own, and runs a Python client
 * that takes a scenario as JSON and answers in JSON. The port is known only once start() has
 * returned true. Reading drains the process's pipes into buffers that are never emptied, so
 * output() and errors() return everything gathered so far, not just what is new.
 */
#include "server_host_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>

ServerHostProcess::ServerHostProcess(const QStringList& options) : _options(options) {}

ServerHostProcess::~ServerHostProcess() {
  if (_process.state() != QProcess::NotRunning) {
    _process.kill();
    _process.waitForFinished(5000);
  }
}

bool ServerHostProcess::start() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", _home.path());
  environment.insert("XDG_CONFIG_HOME", _home.path() + "/.config");
  _process.setProcessEnvironment(environment);
  _process.start(QStringLiteral(SERVER_HOST), _options);
  if (!_process.waitForStarted(10'000))
    return false;
  // The line feed in the pattern makes sure that the port has arrived whole: a first read of
  // "listening on port 54" does not match yet.
  static const QRegularExpression listening("^listening on port (\\d+)\n");
  // waitForReadyRead() watches only the current read channel, which is standard output unless set.
  _process.setReadChannel(QProcess::StandardError);  // where the host names its port
  const QDeadlineTimer deadline(20'000);
  while (!deadline.hasExpired()) {
    _process.waitForReadyRead(int(deadline.remainingTime()));
    gather();
    const auto match = listening.match(QString::fromLatin1(_errors));
    if (match.hasMatch()) {
      _port = quint16(match.captured(1).toUInt());
      // Leaves errors() with only what the host writes besides its port line.
      _errors.remove(0, match.capturedLength());
      return true;
    }
    if (_process.state() == QProcess::NotRunning)
      return false;
  }
  return false;
}

QString ServerHostProcess::libraryFolder() const { return _home.path() + "/Documents/.vemra.data"; }

QByteArray ServerHostProcess::output() {
  gather();
  return _output;
}

QByteArray ServerHostProcess::errors() {
  gather();
  return _errors;
}

void ServerHostProcess::gather() {
  QCoreApplication::processEvents();  // lets the process read what its pipes hold
  _output += _process.readAllStandardOutput();
  _errors += _process.readAllStandardError();
}

QJsonObject runProbe(QJsonObject scenario, const QStringList& wrapper) {
  if (!scenario.contains("host"))
    scenario.insert("host", QStringLiteral(SERVER_HOST));
  QProcess client;
  QStringList command = wrapper;
  command << QStringLiteral(PYTHON3) << QStringLiteral(HTTP_PROBE);
  // The first word is the program to run: the wrapper's if there is one, otherwise the Python
  // interpreter.
  client.start(command.takeFirst(), command);
  client.write(QJsonDocument(scenario).toJson(QJsonDocument::Compact));
  client.closeWriteChannel();
  // Only a hang: the scenarios bound each of their own waits.
  if (!client.waitForFinished(120'000) || client.exitCode() != 0) {
    client.kill();
    client.waitForFinished(5'000);
    qWarning("probe failed: %s", client.readAllStandardError().constData());
    return {};
  }
  return QJsonDocument::fromJson(client.readAllStandardOutput()).object();
}

ProbeReply ProbeReply::from(const QJsonObject& json) {
  ProbeReply reply;
  reply.status = json["status"].toInt();
  for (const QJsonValue& header : json["headers"].toArray())
    reply.headers.append({header[0].toString().toLatin1(), header[1].toString().toLatin1()});
  // Base64 carries bytes that a JSON string could not hold as they are.
  reply.body = QByteArray::fromBase64(json["body"].toString().toLatin1());
  return reply;
}

// Names are compared with their case, and the first of several equal ones wins; a missing header
// gives an empty value.
QByteArray ProbeReply::header(const QByteArray& name) const {
  for (const auto& [headerName, value] : headers)
    if (headerName == name)
      return value;
  return {};
}
