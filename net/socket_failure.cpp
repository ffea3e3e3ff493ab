/*
 * Maps each kind of socket failure to a short fixed phrase.
 */
#include "socket_failure.h"

QString nameOf(SocketFailure failure) {
  // Without a default case, compilers can warn about an enumerator left out.
  switch (failure) {
    case SocketFailure::NoRoute:
      return QStringLiteral("no route");
    case SocketFailure::Refused:
      return QStringLiteral("refused");
    case SocketFailure::Reset:
      return QStringLiteral("reset");
    case SocketFailure::TimedOut:
      return QStringLiteral("timeout");
    case SocketFailure::Other:
      break;
  }
  return QStringLiteral("error");
}
