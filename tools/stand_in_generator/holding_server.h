#pragma once

#include <QTcpServer>
#include <vector>

// A TCP server that can take connections without ever reading from them: while holding, each
// accepted connection is kept as a bare descriptor that nothing watches, and is reset when the
// server goes away.
class HoldingServer final : public QTcpServer {
  Q_OBJECT

 public:
  using QTcpServer::QTcpServer;
  ~HoldingServer() override;

  void holdUnread() { _holding = true; }

 signals:
  void connectionHeld();

 protected:
  void incomingConnection(qintptr socketDescriptor) override;

 private:
  bool _holding = false;
  std::vector<qintptr> _held;
};
