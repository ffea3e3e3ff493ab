#pragma once

// The POSIX names for what platform/native_socket.cpp does alike on every system.
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace SocketSystem {

using Handle = int;
inline constexpr Handle invalidHandle = -1;
// A socket of this program is never handed to a program it starts.
inline constexpr int streamType = SOCK_STREAM | SOCK_CLOEXEC;
// What a non-blocking connect() says while the attempt goes on.
inline constexpr int inProgress = EINPROGRESS;
// The system's handle for a descriptor as Qt passes it.
template <typename Descriptor>
Handle handleOf(Descriptor descriptor) {
  return static_cast<Handle>(descriptor);
}
inline constexpr int unsupportedFamily = EAFNOSUPPORT;

}  // namespace SocketSystem
