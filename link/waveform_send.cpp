#include "waveform_send.h"

#include "socket_wait.h"
#include "waveform_source.h"
#include "worker_job.h"

#include <vector>

namespace {
// The waveform goes out in blocks of this size, each filled by reads into one buffer and written
// from there. On a busy machine that went out faster into a plain receiver than handing a file's
// own pages to the connection with sendfile: the receiver then copies bytes that were just
// written, rather than the file's pages from memory.
constexpr qint64 blockBytes = 1 << 20;
// How long a wait on the socket goes before the thread looks whether it was stopped.
constexpr std::chrono::milliseconds stopCheckInterval{50};

Failure changed() {
  return {FailureKind::Unreadable, QStringLiteral("the file changed while it was sent")};
}
}  // namespace

std::shared_ptr<WaveformSend> WaveformSend::start(QThreadPool& threads, const QString& path,
                                                  NativeSocket::Descriptor socket,
                                                  std::chrono::milliseconds stallLimit) {
  auto send = std::make_shared<WaveformSend>();
  // The job holds the send, and so its lock, until it returns.
  send->_finished =
      resultLater<std::optional<Failure>>(threads, [send, path, socket, stallLimit](auto& promise) {
        promise.addResult(send->_sendWhole(path, socket, stallLimit));
      });
  return send;
}

void WaveformSend::stop() {
  const std::lock_guard lock(_writing);
  _stopped = true;
}

// Runs on the sending thread. The socket does not block: each write, made under the lock that
// stop() takes, hands over what its buffer takes, and the thread then waits until it takes more,
// in slices, so that a stopped send is seen soon. Only the time spent waiting on the socket counts
// towards the stall: a pipe may take as long as it likes to fill the next block.
std::optional<Failure> WaveformSend::_sendWhole(const QString& path,
                                                NativeSocket::Descriptor socket,
                                                std::chrono::milliseconds stallLimit) {
  using Clock = std::chrono::steady_clock;
  const Failure stopped{FailureKind::Other, QStringLiteral("stopped")};
  try {
    const std::unique_ptr<WaveformSource> source = openWaveform(path);
    std::vector<char> block(static_cast<size_t>(blockBytes));
    for (qint64 filled = 0; (filled = source->read(block.data(), blockBytes)) > 0;) {
      auto lastProgress = Clock::now();
      for (qint64 written = 0; written < filled;) {
        {
          const std::lock_guard lock(_writing);
          if (_stopped)
            return stopped;
          const qint64 count = NativeSocket::send(socket, block.data() + written, filled - written);
          if (count == NativeSocket::failed)
            return NativeSocket::errorOf(NativeSocket::lastError());
          if (count > 0) {
            written += count;
            lastProgress = Clock::now();
            continue;
          }
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(lastProgress + stallLimit - Clock::now());
        if (left.count() <= 0)
          return Failure{FailureKind::TimedOut,
                         QStringLiteral("the generator took no bytes for %1 s")
                             .arg(double(stallLimit.count()) / 1000)};
        if (waitUntilWritable(socket, qMin(left, stopCheckInterval)) == SocketWait::Failed)
          return NativeSocket::errorOf(NativeSocket::lastError());
      }
    }
    // A file written to meanwhile may have gone out changed or cut short, and must not reach the
    // generator as a whole waveform.
    if (!source->unchanged())
      return changed();
    return std::nullopt;
  } catch (const FailureError& error) {
    return error.failure();
  }
}
