#include "waveform_delivery.h"

#include "cached_file.h"
#include "file_send.h"
#include "later.h"
#include "stream_socket.h"
#include "waveform_source.h"
#include "worker_job.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

// Diagnostics only, shown when asked for (QT_LOGGING_RULES="vemradyne.link.info=true"): why a
// delivery failed, one line each.
Q_LOGGING_CATEGORY(lcLink, "vemradyne.link", QtWarningMsg)

namespace {

// How long a delivered connection may stay open, waiting for the generator to close it.
constexpr std::chrono::seconds lingerLimit{30};
// What the generator may send on one connection before it is no longer read. It has nothing to
// say; what it sends anyway is read and dropped so that it cannot turn the close into a reset.
constexpr qint64 discardLimit = 1 << 20;

void discardWhatArrives(StreamSocket* socket) {
  QObject::connect(socket, &StreamSocket::received, socket,
                   [socket, dropped = qint64(0)](QByteArrayView bytes) mutable {
                     dropped += bytes.size();
                     if (dropped >= discardLimit)
                       socket->watchReading(false);
                   });
  socket->watchReading(true);
}

// After the half-close the system still holds the tail of the stream. The connection stays open
// until the generator closes it (at most lingerLimit), so that nothing the generator might send
// back can reset it before the tail is out. It dies with its owner.
void letGoOnceClosed(StreamSocket* socket, QObject* owner) {
  socket->setParent(owner);
  if (socket->peerHasFinished()) {
    socket->deleteLater();
    return;
  }
  QObject::connect(socket, &StreamSocket::endOfStream, socket, &QObject::deleteLater);
  QObject::connect(socket, &StreamSocket::failed, socket, &QObject::deleteLater);
  QTimer::singleShot(lingerLimit, socket, &QObject::deleteLater);
}

#ifdef Q_OS_LINUX
// A send cut short by its delivery's end still writes to the connection until its thread has seen
// it stopped: only then may the connection close, with a reset, or its descriptor could meanwhile
// name another file. It outlives the delivery until then.
void resetOnceStopped(StreamSocket* socket, FileSend& send) {
  send.stop();
  socket->setParent(nullptr);
  auto* stopped = new QFutureWatcher<FileSendResult>(socket);
  QObject::connect(stopped, &QFutureWatcher<FileSendResult>::finished, socket, [socket] {
    socket->reset();
    socket->deleteLater();
  });
  stopped->setFuture(send.finished());
}
#endif

// One delivery in flight: owns its connection, reports once, then goes away. A child of the
// caller's context, so it dies with it.
class WaveformDelivery final : public QObject {
 public:
  WaveformDelivery(QString path, std::function<void(bool)> done, QObject* context)
      : QObject(context), _path(std::move(path)), _done(std::move(done)) {}

  // A delivery cut short by its context must not reach the generator as a whole stream, and the
  // file need not be read any further.
  ~WaveformDelivery() override {
    _loading.cancel();
#ifdef Q_OS_LINUX
    if (_socket && _send) {
      resetOnceStopped(std::exchange(_socket, nullptr), *_send);
      return;
    }
#endif
    if (_socket)
      _socket->reset();
  }

  // The connection opens while the file is read off the event loop, which meanwhile goes on
  // drawing and serving; the bytes are written once both are done.
  void start(const GeneratorEndpoint& endpoint) {
    _where = endpoint.host.toString() + u':' + QString::number(endpoint.port);
    _stalled.setSingleShot(true);
    _stalled.setInterval(endpoint.stallLimit);
    connect(&_stalled, &QTimer::timeout, this, &WaveformDelivery::_failStalled);
    _socket = StreamSocket::connectTo(endpoint.host, endpoint.port, endpoint.connectLimit, this);
    connect(_socket, &StreamSocket::connected, this, [this] {
      _connected = true;
      _writeOnceReady();
    });
    // Each byte the system takes is progress: only a generator that takes none for the whole
    // limit has stopped.
    connect(_socket, &StreamSocket::written, this, [this] { _stalled.start(); });
    connect(_socket, &StreamSocket::allWritten, this, &WaveformDelivery::_onFlushed);
    connect(_socket, &StreamSocket::failed, this,
            [this](const Failure& error) { _fail(nameOf(error.kind), error.message); });
    // The generator may close its own side at once or say something: neither ends the delivery.
    discardWhatArrives(_socket);
    connect(&_loading, &QFutureWatcher<LoadedWaveform>::finished, this, [this] {
      if (_finished || _loading.isCanceled())  // the connection failed while the file was read
        return;
      _loaded = takeResult(_loading.future());
      _writeOnceReady();
    });
    _loading.setFuture(loadWaveformLater(_path));
  }

 private:
  // A file that cannot be read fails the delivery only once the connection is open: the generator
  // then sees that connection reset, as it would had the file been read after connecting.
  void _writeOnceReady() {
    if (!_connected || !_loaded)
      return;
    LoadedWaveform loaded = *std::exchange(_loaded, std::nullopt);
    if (loaded.failed) {
      _fail(loaded.missing ? QStringLiteral("file missing") : QStringLiteral("read error"),
            loaded.failure);
      return;
    }
#ifdef Q_OS_LINUX
    if (loaded.file) {
      // The sending thread writes the file out of the page cache, where the load left it, a
      // block at a time. Meanwhile the connection is not read: what the generator says waits in
      // the system until the send is over.
      _file = std::move(loaded.file);
      _socket->watchReading(false);
      _send = FileSend::start(_socket->descriptor(), _file, _stalled.intervalAsDuration());
      connect(&_sending, &QFutureWatcher<FileSendResult>::finished, this,
              &WaveformDelivery::_onFileSent);
      _sending.setFuture(_send->finished());
      return;
    }
#endif
    _stalled.start();
    if (loaded.bytes.isEmpty()) {
      _onFlushed();
      return;
    }
    // The socket keeps a shared reference to the bytes rather than a copy: the file is in memory
    // once, until the delivery goes away.
    _socket->write(loaded.bytes);
  }

#ifdef Q_OS_LINUX
  void _onFileSent() {
    // A cached file goes out from the file's own pages: one that was written to meanwhile may
    // have gone out changed or cut short, and must not reach the generator as a whole waveform.
    // One cut short can also make the write fail: the file is then the cause.
    const FileSendResult result = takeResult(_sending.future());
    _send.reset();
    _socket->watchReading(true);
    switch (result.outcome) {
      case FileSendResult::Outcome::Sent:
        _onFlushed();
        return;
      case FileSendResult::Outcome::Stalled:
        _failStalled();
        return;
      case FileSendResult::Outcome::Failed:
        if (_file->unchanged()) {
          _fail(nameOf(result.error.kind), result.error.message);
          return;
        }
        break;
      case FileSendResult::Outcome::Changed:
      case FileSendResult::Outcome::Stopped:  // only ever as the delivery ends: never seen here
        break;
    }
    _fail(QStringLiteral("read error"), QStringLiteral("the file changed while it was sent"));
  }
#endif

  void _onFlushed() {
    _stalled.stop();
    if (const auto error = _socket->finishSending()) {
      _fail(nameOf(error->kind), error->message);
      return;
    }
    _socket->disconnect(this);
    letGoOnceClosed(std::exchange(_socket, nullptr), parent());
    _finish(true);
  }

  void _failStalled() {
    _fail(QStringLiteral("timeout"), QStringLiteral("the generator took no bytes for %1 s")
                                         .arg(double(_stalled.interval()) / 1000));
  }

  void _fail(const QString& cause, const QString& detail) {
    qCInfo(lcLink).noquote() << "waveform" << _path << "not delivered to" << _where << "-"
                             << cause + u':' << detail;
    _finish(false);
  }

  void _finish(bool delivered) {
    if (_finished)
      return;
    _finished = true;
    _loading.cancel();
    _stalled.stop();
    if (_socket) {
      // A failed delivery writes nothing more and keeps no hold on its connection, and the
      // generator sees it aborted: a reset, never an end of stream that would pass for a whole
      // (perhaps empty) waveform.
      _socket->disconnect(this);
      _socket->reset();
    }
    later(this, [this, delivered] {
      const auto done = std::move(_done);
      deleteLater();
      done(delivered);
    });
  }

  QString _path;
  QString _where;
  std::function<void(bool)> _done;
  StreamSocket* _socket = nullptr;
  QFutureWatcher<LoadedWaveform> _loading;  // dropped with the delivery: a late result goes unseen
  std::optional<LoadedWaveform> _loaded;  // read, not yet written: the connection is still opening
#ifdef Q_OS_LINUX
  std::shared_ptr<const CachedFile> _file;  // the cached file being written, if it is one
  std::shared_ptr<FileSend> _send;          // while the cached file is being written
  QFutureWatcher<FileSendResult> _sending;
#endif
  // Runs while bytes from memory are to go out, from the last time the system took some; a cached
  // file's send keeps its own count. Its interval is the endpoint's stall limit.
  QTimer _stalled;
  bool _connected = false;
  bool _finished = false;
};

}  // namespace

void deliverWaveform(const QString& path, const GeneratorEndpoint& endpoint, QObject* context,
                     std::function<void(bool delivered)> done) {
  (new WaveformDelivery(path, std::move(done), context))->start(endpoint);
}
