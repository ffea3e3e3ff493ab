#include "stream_socket.h"

#include "later.h"
#include "notifier_gaps.h"

#include <chrono>

namespace {
// How long one turn of the event loop may go on handing bytes to the system while it takes them,
// so that a large block goes out over several turns and the loop stays free for everything else;
// one call hands over at most writeCallBytes, so that the turn ends close to its time.
constexpr std::chrono::microseconds writeTurnTime{4000};
constexpr qint64 writeCallBytes = 2 << 20;

// Where every socket reads into: the event loop serves one socket at a time, and a received()
// handler takes what it keeps before returning.
char* readScratch() {
  static QByteArray scratch(StreamSocket::readChunkBytes, Qt::Uninitialized);
  return scratch.data();
}
}  // namespace

StreamSocket::StreamSocket(QObject* parent) : QObject(parent) {
  _readNotifier.setEnabled(false);
  _writeNotifier.setEnabled(false);
  connect(&_readNotifier, &QSocketNotifier::activated, this, &StreamSocket::_onReadable);
  connect(&_writeNotifier, &QSocketNotifier::activated, this, [this] {
    if (_connecting)
      _onConnectable();
    else
      _onWritable();
  });
  _connectDeadline.setSingleShot(true);
  connect(&_connectDeadline, &QTimer::timeout, this, [this] {
    _fail({FailureKind::TimedOut,
           QStringLiteral("no answer within %1 ms").arg(_connectDeadline.interval())});
  });
}

StreamSocket::StreamSocket(NativeSocket::Descriptor descriptor, QObject* parent)
    : StreamSocket(parent) {
  if (NativeSocket::makeNonBlocking(descriptor))
    _adopt(descriptor);
  else
    NativeSocket::close(descriptor);
}

StreamSocket* StreamSocket::connectTo(const QHostAddress& address, quint16 port,
                                      std::chrono::milliseconds limit, QObject* parent) {
  auto* socket = new StreamSocket(parent);
  const NativeSocket::Opening opening = NativeSocket::beginConnect(address, port);
  if (opening.error != 0) {
    // Even a failure known at once (no route) is told in a later turn, as the caller expects.
    later(socket, [socket, error = NativeSocket::errorOf(opening.error)] { socket->_fail(error); });
    return socket;
  }
  socket->_adopt(opening.descriptor);
  if (opening.connected) {
    later(socket, &StreamSocket::connected);
    return socket;
  }
  socket->_connecting = true;
  socket->_writeNotifier.setEnabled(true);
  NotifierGaps::awaitConnectOutcome(socket->_writeNotifier);
  socket->_connectDeadline.start(limit);
  return socket;
}

StreamSocket::~StreamSocket() { close(); }

void StreamSocket::_adopt(NativeSocket::Descriptor descriptor) {
  _descriptor = descriptor;
  _readNotifier.setSocket(descriptor);
  _writeNotifier.setSocket(descriptor);
}

void StreamSocket::_onConnectable() {
  _connecting = false;
  _connectDeadline.stop();
  _writeNotifier.setEnabled(false);
  if (const int error = NativeSocket::connectOutcome(_descriptor); error != 0) {
    _fail(NativeSocket::errorOf(error));
    return;
  }
  if (_readingWatched)
    _turnOn(_readNotifier);
  if (!_queue.empty())
    _turnOn(_writeNotifier);
  emit connected();
}

void StreamSocket::watchReading(bool watch) {
  _readingWatched = watch;
  if (watch && isOpen() && !_connecting && !_peerFinished)
    _turnOn(_readNotifier);
  else
    _readNotifier.setEnabled(false);
}

void StreamSocket::_onReadable() {
  const qint64 count = NativeSocket::receive(_descriptor, readScratch(), readChunkBytes);
  if (count == NativeSocket::wouldBlock)
    return;
  if (count == NativeSocket::failed) {
    _fail(NativeSocket::errorOf(NativeSocket::lastError()));
    return;
  }
  if (count == 0) {
    _peerFinished = true;
    _readNotifier.setEnabled(false);
    emit endOfStream();
    return;
  }
  emit received(QByteArrayView(readScratch(), count));
}

void StreamSocket::write(const QByteArray& bytes) {
  if (bytes.isEmpty() || !isOpen())
    return;
  _queue.push_back(bytes);
  _unsent += bytes.size();
  if (!_connecting)
    _turnOn(_writeNotifier);
}

void StreamSocket::_onWritable() {
  const auto turnEnds = std::chrono::steady_clock::now() + writeTurnTime;
  qint64 taken = 0;
  bool full = false;
  while (!_queue.empty()) {
    if (taken > 0 && std::chrono::steady_clock::now() >= turnEnds)
      break;
    const QByteArray& front = _queue.front();
    const qint64 count = NativeSocket::send(_descriptor, front.constData() + _frontSent,
                                            qMin(front.size() - _frontSent, writeCallBytes));
    if (count == NativeSocket::wouldBlock) {
      full = true;
      break;
    }
    if (count == NativeSocket::failed) {
      _fail(NativeSocket::errorOf(NativeSocket::lastError()));
      return;
    }
    taken += count;
    _unsent -= count;
    _frontSent += count;
    if (_frontSent == front.size()) {
      _queue.pop_front();
      _frontSent = 0;
    }
  }
  if (_queue.empty()) {
    _writeNotifier.setEnabled(false);
  } else if (!full) {
    // The turn's time is up and the system would take more: go on in the next turn. (It is asked
    // for, not waited for: a notifier left on need not tell again that the system takes bytes
    // until a send would have blocked, and Winsock's does not.)
    _writeNotifier.setEnabled(false);
    later(this, [this] {
      if (isOpen())
        _onWritable();
    });
  } else {
    // The system's buffer is full: wait until it takes more. The notifier is armed after the send
    // that would block, whether it is turned on here or was on already (Qt's dispatcher selects
    // the socket's events anew once an activation's handler returns).
    _turnOn(_writeNotifier);
  }
  if (taken > 0)
    emit written(taken);
  if (_queue.empty() && isOpen())
    emit allWritten();
}

std::optional<Failure> StreamSocket::finishSending() {
  if (!isOpen())
    return Failure{FailureKind::Other, QStringLiteral("the connection is closed")};
  if (_unsent != 0)
    return Failure{FailureKind::Other, QStringLiteral("bytes are still to be sent")};
  if (!NativeSocket::shutdownSending(_descriptor))
    return NativeSocket::errorOf(NativeSocket::lastError());
  _sendingFinished = true;
  if (_readNotifier.isEnabled())
    _awaitBeyondNotices(_readNotifier);
  return std::nullopt;
}

void StreamSocket::close() {
  if (!isOpen())
    return;
  _connecting = false;
  _sendingFinished = false;
  _connectDeadline.stop();
  _readNotifier.setEnabled(false);
  _writeNotifier.setEnabled(false);
  NativeSocket::close(std::exchange(_descriptor, NativeSocket::invalid));
  _queue.clear();
  _unsent = 0;
}

void StreamSocket::reset() {
  if (isOpen())
    NativeSocket::resetOnClose(_descriptor);
  close();
}

QHostAddress StreamSocket::peerAddress() const {
  return isOpen() ? NativeSocket::peerAddress(_descriptor) : QHostAddress();
}

void StreamSocket::_fail(const Failure& error) {
  // A failure on this side (a write of bytes that are no longer there, say) leaves the connection
  // itself sound: an orderly close would hand the peer what went out so far as a whole stream.
  reset();
  emit failed(error);
}

// A notifier turned on tells what is pending already as well as what comes: on Winsock because
// turning it on selects the socket's events anew, and where a system leaves something out,
// because NotifierGaps tells it.
void StreamSocket::_turnOn(QSocketNotifier& notifier) {
  if (notifier.isEnabled())
    return;
  notifier.setEnabled(true);
  _awaitBeyondNotices(notifier);
}

// What a notifier that is on waits for where the system's own notices may not tell it.
void StreamSocket::_awaitBeyondNotices(QSocketNotifier& notifier) {
  if (&notifier == &_readNotifier && _sendingFinished)
    NotifierGaps::awaitReadingAfterShutdown(notifier);
  else
    NotifierGaps::awaitPending(notifier);
}
