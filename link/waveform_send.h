#pragma once

#include "failure.h"
#include "native_socket.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

// One waveform sent whole to a connected socket on a thread of `threads`, the same way whatever its
// size or kind: opened there, and read in blocks of a bounded size, each written to the socket as
// fast as the socket takes it, so that the program never holds more of it than one block. The
// thread hands the system more the moment the socket has room, where the event loop, busy drawing
// and serving, would come back to it late. The socket stays its owner's: the send only writes to
// it and waits on it, and its owner neither reads from it nor writes to it meanwhile, and closes
// it only once the send has finished or stop() has returned. Nothing throws.
class WaveformSend {
 public:
  [[nodiscard]] static std::shared_ptr<WaveformSend> start(QThreadPool& threads,
                                                           const QString& path,
                                                           NativeSocket::Descriptor socket,
                                                           std::chrono::milliseconds stallLimit);

  // Nothing once all of the waveform has been handed to the system, unchanged; otherwise why
  // not: Missing or Unreadable (it could not be opened or read, or it changed while it was sent,
  // so that what went out may be wrong), TimedOut (the socket took no bytes for the stall limit),
  // how the connection broke, or Other once stopped.
  [[nodiscard]] QFuture<std::optional<Failure>> finished() const { return _finished; }
  // Once this returns, nothing more is written to the socket, and its owner may close it; the
  // thread lets go of the rest soon. It sends nothing itself: no end of stream reaches the peer,
  // which the owner then resets. It waits at most for one write to the socket under way.
  void stop();

 private:
  [[nodiscard]] std::optional<Failure> _sendWhole(const QString& path,
                                                  NativeSocket::Descriptor socket,
                                                  std::chrono::milliseconds stallLimit);
  std::mutex _writing;    // held by each write to the socket, and by stop()
  bool _stopped = false;  // under _writing
  QFuture<std::optional<Failure>> _finished;
};
