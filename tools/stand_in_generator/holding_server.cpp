/*
 * Bypasses QTcpServer's own handling while holding and stores the raw descriptors; the destructor
 * wraps each in a QTcpSocket just long enough to reset it.
 */
#include "holding_server.h"

#include "reset_connection.h"

#include <QTcpSocket>

HoldingServer::~HoldingServer() {
  for (const qintptr descriptor : _held) {
    QTcpSocket socket;
    if (socket.setSocketDescriptor(descriptor))
      resetConnection(socket);
  }
}

void HoldingServer::incomingConnection(qintptr socketDescriptor) {
  if (!_holding) {
    QTcpServer::incomingConnection(socketDescriptor);
    return;
  }
  _held.push_back(socketDescriptor);
  emit connectionHeld();
}
