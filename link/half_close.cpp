/*
 * Wraps each system's shutdown() for the sending direction only, so the peer's data can still be
 * received.
 */
#include "half_close.h"

#ifdef Q_OS_WIN
#include <winsock2.h>

bool shutDownSending(qintptr socketDescriptor) {
  return ::shutdown(static_cast<SOCKET>(socketDescriptor), SD_SEND) == 0;
}
#else
#include <sys/socket.h>

bool shutDownSending(qintptr socketDescriptor) {
  return ::shutdown(static_cast<int>(socketDescriptor), SHUT_WR) == 0;
}
#endif
