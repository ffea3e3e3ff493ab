#pragma once

#include <QtGlobal>

// Shuts the sending direction of a connected TCP socket, so the peer sees the end of the stream
// while the connection itself stays open. False when the system refuses.
[[nodiscard]] bool shutDownSending(qintptr socketDescriptor);
