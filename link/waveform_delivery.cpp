#include "waveform_delivery.h"

#include "half_close.h"
#include "waveform_source.h"

#include <QMetaObject>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <exception>
#include <utility>

namespace {

// How long a delivered connection may stay open, waiting for the generator to close it.
constexpr std::chrono::seconds lingerLimit{30};

// After the half-close the system still holds the tail of the stream. The connection stays open
// until the generator closes it (at most lingerLimit), so that nothing the generator might send
// back can reset it before the tail is out. It dies with its owner.
void letGoOnceClosed(QTcpSocket* socket, QObject* owner) {
  socket->setParent(owner);
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QTimer::singleShot(lingerLimit, socket, &QObject::deleteLater);
}

// One delivery in flight: owns its connection, reports once, then goes away. A child of the
// caller's context, so it dies with it.
class WaveformDelivery final : public QObject {
 public:
  WaveformDelivery(QString path, std::function<void(bool)> done, QObject* context)
      : QObject(context), _path(std::move(path)), _done(std::move(done)),
        _socket(new QTcpSocket(this)) {
    connect(_socket, &QTcpSocket::connected, this, &WaveformDelivery::_onConnected);
    connect(_socket, &QTcpSocket::bytesWritten, this, &WaveformDelivery::_onBytesWritten);
    connect(_socket, &QTcpSocket::errorOccurred, this, [this] { _finish(false); });
  }

  void start(const GeneratorEndpoint& endpoint) { _socket->connectToHost(endpoint.host, endpoint.port); }

 private:
  // The connection is open before the file is read, so a missing file is noticed only now.
  void _onConnected() {
    QByteArray bytes;
    try {
      bytes = loadWaveform(_path);
    } catch (const std::exception&) {
      _finish(false);
      return;
    }
    _unflushed = bytes.size();
    if (_unflushed == 0) {
      _onFlushed();
      return;
    }
    // The socket keeps a shared reference to the bytes rather than a copy: the file is in
    // memory once, and `bytes` letting go of it here leaves the socket the only holder.
    if (_socket->write(bytes) != _unflushed)
      _finish(false);
  }

  void _onBytesWritten(qint64 count) {
    _unflushed -= count;
    if (_unflushed == 0)
      _onFlushed();
  }

  void _onFlushed() {
    if (!shutDownSending(_socket->socketDescriptor())) {
      _finish(false);
      return;
    }
    _socket->disconnect(this);
    letGoOnceClosed(std::exchange(_socket, nullptr), parent());
    _finish(true);
  }

  void _finish(bool delivered) {
    if (_finished)
      return;
    _finished = true;
    if (_socket) {
      // A failed delivery writes nothing more and keeps no hold on its connection.
      _socket->disconnect(this);
      _socket->abort();
    }
    QMetaObject::invokeMethod(
        this,
        [this, delivered] {
          const auto done = std::move(_done);
          deleteLater();
          done(delivered);
        },
        Qt::QueuedConnection);
  }

  QString _path;
  std::function<void(bool)> _done;
  QTcpSocket* _socket;
  qint64 _unflushed = 0;
  bool _finished = false;
};

}  // namespace

void deliverWaveform(const QString& path, const GeneratorEndpoint& endpoint, QObject* context,
                     std::function<void(bool delivered)> done) {
  (new WaveformDelivery(path, std::move(done), context))->start(endpoint);
}
