#pragma once

#include "http_session.h"

// Keeps what an HTTP session sends and whether it asked to close, in place of a socket.
class RecordingTransport final : public HttpSession::Transport {
 public:
  void send(const QByteArray& bytes) override { sent += bytes; }
  void closeAfterSending() override { closed = true; }
  QByteArray sent;
  bool closed = false;
};
