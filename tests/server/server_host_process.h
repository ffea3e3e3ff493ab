#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The test host (vem_server_host) in its own process, with its own home and documents folder,
// serving on a loopback port the system picked. Its standard output and error are gathered as
// they come.
class ServerHostProcess {
 public:
  explicit ServerHostProcess(const QStringList& options = {});
  ~ServerHostProcess();

  // Starts the host and waits until it listens; false when it does not.
  [[nodiscard]] bool start();
  [[nodiscard]] quint16 port() const { return _port; }
  [[nodiscard]] qint64 processId() const { return _process.processId(); }
  [[nodiscard]] QString libraryFolder() const;
  // What the host printed so far, read from its pipes.
  [[nodiscard]] QByteArray output();
  [[nodiscard]] QByteArray errors();

 private:
  void gather();

  QStringList _options;
  QTemporaryDir _home;
  QProcess _process;
  QByteArray _output;
  QByteArray _errors;
  quint16 _port = 0;
};

// Runs one scenario of the raw Python client (http_probe.py) and returns what it printed.
// `wrapper` runs the client under another command (unshare, for a private network namespace).
[[nodiscard]] QJsonObject runProbe(QJsonObject scenario, const QStringList& wrapper = {});

// A reply as the Python client read it.
struct ProbeReply {
  int status = 0;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;

  [[nodiscard]] static ProbeReply from(const QJsonObject& json);
  // The header's value, or a null QByteArray when absent; names are in lower case.
  [[nodiscard]] QByteArray header(const QByteArray& name) const;
};
