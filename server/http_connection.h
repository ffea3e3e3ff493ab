#pragma once

#include "http_session.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;

// One accepted client: owns its socket, feeds the received bytes to its HTTP session, writes
// the session's replies, and ends the connection when it idles, stalls or is told to close.
// It deletes itself once the socket is closed.
class HttpConnection final : public QObject, private HttpSession::Transport {
  Q_OBJECT
 public:
  HttpConnection(QTcpSocket* socket, const RouteTable& routes, const ServerLimits& limits,
                 const ServerLog& log, QObject* parent);

 private:
  void send(const QByteArray& bytes) override;
  void closeAfterSending() override;

  void readReceived();
  // Runs a step of the session; a failure that escapes it ends this connection, not the server.
  template <typename Step>
  void guarded(Step step);
  void written();
  void timedOut();
  void lingerThenClose();
  void restartTimer();

  QTcpSocket* _socket;
  const ServerLimits& _limits;
  const ServerLog& _log;
  HttpSession _session;
  QTimer _timer;
  bool _closeWhenSent = false;
  bool _lingering = false;
};
