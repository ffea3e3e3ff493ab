#pragma once

#include <QString>

// Why a connection could not be opened or went down, in the words a person checking the link
// needs: the address is unreachable, nobody listens, the peer dropped the connection, or it took
// too long.
enum class SocketFailure {
  NoRoute,
  Refused,
  Reset,
  TimedOut,
  Other,
};

// "no route", "refused", "reset", "timeout" or "error".
[[nodiscard]] QString nameOf(SocketFailure failure);

// What a failed socket call reports, with the system's own words for it.
struct SocketError {
  SocketFailure failure = SocketFailure::Other;
  QString detail;
};
