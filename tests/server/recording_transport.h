#pragma once

#include "http_session.h"

// Keeps what an HTTP session sends and whether it asked to close, in place of a socket; a handler
// that wakes the session goes on at once, as a connection does.
class RecordingTransport final : public HttpSession::Transport {
 public:
  void send(const QByteArray& bytes) override {
    sent += bytes;
    if (!clientReads)
      unread += bytes.size();
  }
  void closeAfterSending() override { closed = true; }
  [[nodiscard]] qint64 unsent() const override { return unread; }
  void handlerWoke() override {
    ++wakeUps;
    if (session != nullptr)
      session->resumeHandler();
  }
  HttpSession* session = nullptr;  // the session resumed at a wake-up
  int wakeUps = 0;
  QByteArray sent;
  bool closed = false;
  bool clientReads = true;
  qint64 unread = 0;  // what the client left unread while it did not read
};
