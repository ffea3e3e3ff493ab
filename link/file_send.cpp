#include "file_send.h"

#ifdef Q_OS_LINUX
#include "worker_job.h"
#include "worker_thread.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {
// The screen makes one delivery at a time; a few threads let one whose caller went away finish
// stopping beside the next, and other callers send side by side.
constexpr int sendingThreadCount = 4;
// The file goes out in blocks of this size, each read from the page cache into one buffer and
// written from there. On a busy machine that went out faster into a plain receiver than handing
// the file's own pages to the connection with sendfile: the receiver then copies bytes that were
// just written, rather than the file's pages from memory.
constexpr qint64 blockBytes = 1 << 20;

QThreadPool& sendingThreads() {
  static QThreadPool* pool = nullptr;
  return workerThread(pool, sendingThreadCount);
}
}  // namespace

std::shared_ptr<FileSend> FileSend::start(NativeSocket::Descriptor socket,
                                          std::shared_ptr<const CachedFile> file,
                                          std::chrono::milliseconds stallLimit) {
  auto send = std::make_shared<FileSend>();
  // The job holds the send, and so its wake-up descriptor, and the file until it returns.
  send->_finished = resultLater<FileSendResult>(
      sendingThreads(), [send, socket, file, stallLimit](QPromise<FileSendResult>& promise) {
        promise.addResult(send->_sendWhole(socket, *file, stallLimit));
      });
  return send;
}

FileSend::FileSend() : _wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

FileSend::~FileSend() {
  if (_wake >= 0)
    ::close(_wake);
}

void FileSend::stop() {
  _stopped = true;
  const eventfd_t one = 1;
  if (_wake >= 0)
    (void)!::write(_wake, &one, sizeof one);
}

// Runs on the sending thread. The socket does not block: each call hands over what its buffer
// takes, and the thread then waits until it takes more, or until stop() wakes it.
FileSendResult FileSend::_sendWhole(NativeSocket::Descriptor socket, const CachedFile& file,
                                    std::chrono::milliseconds stallLimit) const {
  using Clock = std::chrono::steady_clock;
  using Outcome = FileSendResult::Outcome;
  if (_wake < 0)
    return {Outcome::Failed, NativeSocket::errorOf(errno)};
  std::vector<char> block(static_cast<size_t>(blockBytes));
  qint64 read = 0;     // of the file, into blocks
  qint64 filled = 0;   // of the block
  qint64 written = 0;  // of the block, taken by the system
  auto lastProgress = Clock::now();
  while (read < file.size() || written < filled) {
    if (_stopped)
      return {Outcome::Stopped, {}};
    if (written == filled) {
      const ssize_t count = ::pread(file.descriptor(), block.data(),
                                    size_t(qMin(file.size() - read, blockBytes)), off_t(read));
      if (count < 0 && errno == EINTR)
        continue;
      if (count <= 0)  // the file ends before its size (cut short meanwhile), or cannot be read
        return {Outcome::Changed, {}};
      read += count;
      filled = count;
      written = 0;
    }
    const qint64 count = NativeSocket::send(socket, block.data() + written, filled - written);
    if (count > 0) {
      written += count;
      lastProgress = Clock::now();
      continue;
    }
    if (count == NativeSocket::failed)
      return {Outcome::Failed, NativeSocket::errorOf(NativeSocket::lastError())};
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(lastProgress + stallLimit - Clock::now());
    if (left.count() <= 0)
      return {Outcome::Stalled, {}};
    // The system tells of room only once a good part of the buffer is free: a wait that runs out
    // with none told is the stall, though a few bytes more might still fit.
    pollfd waits[] = {{int(socket), POLLOUT, 0}, {_wake, POLLIN, 0}};
    const int ready = ::poll(waits, 2, int(left.count()));
    if (ready == 0)
      return {Outcome::Stalled, {}};
    if (ready < 0 && errno != EINTR)
      return {Outcome::Failed, NativeSocket::errorOf(errno)};
  }
  return {file.unchanged() ? Outcome::Sent : Outcome::Changed, {}};
}
#endif
