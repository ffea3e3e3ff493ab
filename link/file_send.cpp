#include "file_send.h"

#ifdef Q_OS_LINUX
#include "worker_thread.h"

#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
// The screen makes one delivery at a time; a few threads let one whose caller went away finish
// stopping beside the next, and other callers send side by side.
constexpr int sendingThreadCount = 4;
// The most one call hands over. Calls for the whole rest of a large file went out markedly slower
// into a plain receiver than calls of this size.
constexpr qint64 sendCallBytes = 2 << 20;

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
  send->_finished = QtConcurrent::run(&sendingThreads(), [send, socket, file, stallLimit] {
    return send->_sendWhole(socket, *file, stallLimit);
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
  qint64 sent = 0;
  auto lastProgress = Clock::now();
  while (sent < file.size()) {
    if (_stopped)
      return {Outcome::Stopped, {}};
    const qint64 count = NativeSocket::sendFile(socket, file.descriptor(), sent,
                                                qMin(file.size() - sent, sendCallBytes));
    if (count > 0) {
      sent += count;
      lastProgress = Clock::now();
      continue;
    }
    if (count == 0)  // the file ends before its size: cut short meanwhile
      return {Outcome::Changed, {}};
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
