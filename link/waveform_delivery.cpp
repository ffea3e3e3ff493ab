#include "waveform_delivery.h"

#include "later.h"
#include "stream_socket.h"
#include "waveform_send.h"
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

// One delivery in flight: owns its connection, reports once, then goes away. A child of the
// caller's context, so it dies with it.
class WaveformDelivery final : public QObject {
 public:
  WaveformDelivery(QString path, QThreadPool& sendingThreads, DeliveryDone done, QObject* context)
      : QObject(context),
        _path(std::move(path)),
        _sendingThreads(sendingThreads),
        _done(std::move(done)) {}

  // A delivery cut short by its context must not reach the generator as a whole stream.
  ~WaveformDelivery() override { _abandonConnection(); }

  // The connection opens first; the waveform is then opened and sent by a sending thread, while
  // the event loop goes on drawing and serving.
  void start(const GeneratorEndpoint& endpoint) {
    _where = endpoint.host.toString() + u':' + QString::number(endpoint.port);
    _stallLimit = endpoint.stallLimit;
    _socket = StreamSocket::connectTo(endpoint.host, endpoint.port, endpoint.connectLimit, this);
    connect(_socket, &StreamSocket::connected, this, &WaveformDelivery::_send);
    connect(_socket, &StreamSocket::failed, this, &WaveformDelivery::_fail);
    // The generator may close its own side at once or say something: neither ends the delivery.
    discardWhatArrives(_socket);
  }

 private:
  // Meanwhile the connection is not read: what the generator says waits in the system until the
  // send is over. A waveform that cannot be opened fails the delivery with the connection open,
  // and the generator sees it reset.
  void _send() {
    _socket->watchReading(false);
    _sending = WaveformSend::start(_sendingThreads, _path, _socket->descriptor(), _stallLimit);
    connect(&_sent, &QFutureWatcher<std::optional<Failure>>::finished, this,
            &WaveformDelivery::_onSent);
    _sent.setFuture(_sending->finished());
  }

  void _onSent() {
    const std::optional<Failure> failure = takeResult(_sent.future());
    _sending.reset();
    if (failure) {
      _fail(*failure);
      return;
    }
    _socket->watchReading(true);
    if (const auto error = _socket->finishSending()) {
      _fail(*error);
      return;
    }
    _socket->disconnect(this);
    letGoOnceClosed(std::exchange(_socket, nullptr), parent());
    _finish(std::nullopt);
  }

  void _fail(const Failure& failure) {
    qCInfo(lcLink).noquote() << "waveform" << _path << "not delivered to" << _where << "-"
                             << nameOf(failure.kind) + u':' << failure.message;
    _finish(failure);
  }

  void _finish(const std::optional<Failure>& failure) {
    if (_finished)
      return;
    _finished = true;
    // A failed delivery writes nothing more and keeps no hold on its connection, and the
    // generator sees it aborted: a reset, never an end of stream that would pass for a whole
    // (perhaps empty) waveform.
    _abandonConnection();
    later(this, [this, failure] {
      const auto done = std::move(_done);
      deleteLater();
      done(failure);
    });
  }

  // The send, if one is under way, stops writing before the connection is reset: its descriptor
  // must not name something else while the thread may still write to it.
  void _abandonConnection() {
    if (_sending)
      _sending->stop();
    if (_socket) {
      _socket->disconnect(this);
      _socket->reset();
    }
  }

  QString _path;
  QString _where;
  QThreadPool& _sendingThreads;
  DeliveryDone _done;
  std::chrono::milliseconds _stallLimit{};
  StreamSocket* _socket = nullptr;
  std::shared_ptr<WaveformSend> _sending;  // while the waveform is being sent
  // Dropped with the delivery: a late result goes unseen.
  QFutureWatcher<std::optional<Failure>> _sent;
  bool _finished = false;
};

}  // namespace

void deliverWaveform(const QString& path, const GeneratorEndpoint& endpoint,
                     QThreadPool& sendingThreads, QObject* context, DeliveryDone done) {
  (new WaveformDelivery(path, sendingThreads, std::move(done), context))->start(endpoint);
}
