#pragma once

// The Winsock names for what platform/native_socket.cpp does alike on every system.
#include <winsock2.h>
#include <ws2tcpip.h>

namespace SocketSystem {

using Handle = SOCKET;
inline constexpr Handle invalidHandle = INVALID_SOCKET;
// Winsock's socket() takes no flags beside the type.
inline constexpr int streamType = SOCK_STREAM;
// What a non-blocking connect() says while the attempt goes on.
inline constexpr int inProgress = WSAEWOULDBLOCK;
// The system's handle for a descriptor as Qt passes it.
template <typename Descriptor>
Handle handleOf(Descriptor descriptor) {
  return static_cast<Handle>(descriptor);
}
inline constexpr int unsupportedFamily = WSAEAFNOSUPPORT;

}  // namespace SocketSystem
