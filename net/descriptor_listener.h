#pragma once

#include "native_socket.h"

#include <QTcpServer>
#include <deque>

// A listening TCP socket that hands out accepted connections as bare descriptors, for a
// StreamSocket to own. Connections accepted while the owner takes none wait here in order of
// arrival (at most what the system's listen queue held); those never taken are closed with it.
class DescriptorListener final : public QTcpServer {
  Q_OBJECT
 public:
  using QTcpServer::QTcpServer;
  ~DescriptorListener() override;

  [[nodiscard]] bool hasWaiting() const { return !_waiting.empty(); }
  // The connection that has waited longest; NativeSocket::invalid when none waits.
  [[nodiscard]] NativeSocket::Descriptor takeWaiting();

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  std::deque<NativeSocket::Descriptor> _waiting;
};
