#pragma once

class QTcpSocket;

// Drops a connection with a reset rather than an orderly close, as a failing peer would.
void resetConnection(QTcpSocket& socket);
