#pragma once

#include "failure.h"

#include <QHostAddress>
#include <QtGlobal>

// The few system calls a stream socket needs, answered by posix/ or windows/. A descriptor is the
// system's socket handle widened to qintptr, as Qt passes it. Nothing here blocks.
namespace NativeSocket {

using Descriptor = qintptr;
inline constexpr Descriptor invalid = -1;

// What receive() and send() return besides a count of bytes.
inline constexpr qint64 wouldBlock = -1;
inline constexpr qint64 failed = -2;  // lastError() says why

// A connection attempt just begun: in progress unless `connected` or `error` says otherwise.
struct Opening {
  Descriptor descriptor = invalid;
  bool connected = false;
  int error = 0;
};

// Opens a non-blocking TCP socket and starts connecting it to address:port.
[[nodiscard]] Opening beginConnect(const QHostAddress& address, quint16 port);
// The outcome of a connection attempt once the socket turns writable: 0 when connected.
[[nodiscard]] int connectOutcome(Descriptor descriptor);
[[nodiscard]] bool makeNonBlocking(Descriptor descriptor);

// A count of bytes (0 from receive: the peer's end of stream), wouldBlock or failed.
[[nodiscard]] qint64 receive(Descriptor descriptor, char* into, qint64 capacity);
[[nodiscard]] qint64 send(Descriptor descriptor, const char* from, qint64 size);
[[nodiscard]] int lastError();

// The half-close: the peer sees the end of the stream, the connection stays open for reading.
[[nodiscard]] bool shutdownSending(Descriptor descriptor);
// Makes the next close() drop the connection with a reset instead of an orderly end.
void resetOnClose(Descriptor descriptor);
void close(Descriptor descriptor);

[[nodiscard]] QHostAddress peerAddress(Descriptor descriptor);
// How a system error code is told to the people reading the diagnostics.
[[nodiscard]] Failure errorOf(int systemError);

}  // namespace NativeSocket
