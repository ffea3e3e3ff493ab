#include "reset_connection.h"

#include <QTcpSocket>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

void resetConnection(QTcpSocket& socket) {
  // A zero linger time makes the close send a reset at once.
  linger immediately{};
  immediately.l_onoff = 1;
  immediately.l_linger = 0;
#ifdef Q_OS_WIN
  ::setsockopt(static_cast<SOCKET>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER,
               reinterpret_cast<const char*>(&immediately), sizeof immediately);
#else
  ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately,
               sizeof immediately);
#endif
  socket.abort();
}
