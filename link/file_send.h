#pragma once

#include "cached_file.h"
#include "failure.h"
#include "native_socket.h"

#include <QFuture>
#include <atomic>
#include <chrono>
#include <memory>

#ifdef Q_OS_LINUX
// How the send of a cached file ended.
struct FileSendResult {
  enum class Outcome {
    Sent,     // all of it handed to the system, and the file unchanged
    Changed,  // the file was cut short or written to meanwhile: what went out may be wrong
    Stalled,  // the peer took no bytes for the stall limit
    Stopped,  // stop() was called
    Failed,   // the connection broke: `error` says how
  };
  Outcome outcome = Outcome::Failed;
  Failure error;
};

// A cached file sent whole to a connected socket, on a sending thread, in blocks read from the page
// cache: it hands the system more the moment the socket's buffer has room, where the event loop,
// busy drawing and serving, would come back to it late, and it waits on the socket as long as the
// file takes, where the loop could give it only a few milliseconds a turn. The socket stays its
// owner's: the send only writes to it, never closes it, and its owner must neither read from it
// nor close it until `finished` holds the result. Nothing throws.
class FileSend {
 public:
  [[nodiscard]] static std::shared_ptr<FileSend> start(NativeSocket::Descriptor socket,
                                                       std::shared_ptr<const CachedFile> file,
                                                       std::chrono::milliseconds stallLimit);
  FileSend();
  ~FileSend();
  FileSend(const FileSend&) = delete;
  FileSend& operator=(const FileSend&) = delete;

  [[nodiscard]] QFuture<FileSendResult> finished() const { return _finished; }
  // Makes the send end soon with Stopped, handing nothing more to the system. It sends nothing
  // itself: no end of stream reaches the peer, which the owner then resets.
  void stop();

 private:
  [[nodiscard]] FileSendResult _sendWhole(NativeSocket::Descriptor socket, const CachedFile& file,
                                          std::chrono::milliseconds stallLimit) const;

  int _wake;  // stop() makes it readable, which ends the sending thread's wait
  std::atomic<bool> _stopped = false;
  QFuture<FileSendResult> _finished;
};
#endif
