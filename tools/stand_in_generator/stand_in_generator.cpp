/*
 * Takes connections from a listener and follows each one to a single outcome: recorded whole,
 * lost, or reset on purpose. A new descriptor is either parked unread or wrapped in a socket with
 * its own Recording, whose signals then drive the receiving, finishing and losing steps. The
 * chosen behaviour decides where that path departs from plain recording. All steps share the
 * Recording's `over` flag, which lets the first outcome win and silences later signals. keep()
 * should be called before start(), since the keeping mode is read as connections and bytes arrive.
 */
#include "stand_in_generator.h"

#include "stream_socket.h"

#include <QDir>
#include <QFile>
#include <QPointer>

// One connection being recorded.
struct StandInGenerator::Recording {
  int number = 0;
  // Turns null once the socket is deleted, which happens after the outcome while the Recording
  // itself lives on.
  QPointer<StreamSocket> socket;
  QElapsedTimer sinceTaken;
  QByteArray bytes;
  std::unique_ptr<QFile> file;
  qint64 size = 0;
  // Set once the outcome is decided; the handlers for bytes, end of stream and loss then return at
  // once.
  bool over = false;
};

StandInGenerator::StandInGenerator(Behaviour behaviour, QObject* parent)
    : QObject(parent), _behaviour(behaviour) {
  connect(&_listener, &QTcpServer::newConnection, this, &StandInGenerator::_onNewConnection);
}

StandInGenerator::~StandInGenerator() {
  // Parked descriptors have no socket object to own them, so they are closed here. The reset
  // option must be set before the close it affects.
  for (const NativeSocket::Descriptor descriptor : _unread) {
    NativeSocket::resetOnClose(descriptor);
    NativeSocket::close(descriptor);
  }
  // The sockets die after the recordings: nothing of theirs may reach us then.
  for (const auto& recording : _recordings)
    if (recording->socket)
      recording->socket->disconnect(this);
}

const QByteArray& StandInGenerator::reply() {
  // The line is 33 bytes long, so the reply is 66,000 bytes. It is built once and stays valid for
  // the life of the program.
  static const QByteArray bytes = QByteArray("the generator speaks out of turn\n").repeated(2000);
  return bytes;
}

void StandInGenerator::keep(Keeping keeping, const QString& folder) {
  _keeping = keeping;
  _folder = folder;
}

bool StandInGenerator::start(const QHostAddress& address, quint16 port) {
  bool started = false;
  if (_behaviour == Behaviour::Refuse) {
    // A bound socket that does not listen keeps the port ours, and the system refuses every
    // connection attempt to it.
    started = _portHolder.bind(address, port, QAbstractSocket::DontShareAddress);
    _errorString = _portHolder.errorString();
  } else {
    started = _listener.listen(address, port);
    _errorString = _listener.errorString();
  }
  return started;
}

quint16 StandInGenerator::port() const {
  // Refuse never starts the listener, so its port is known only to the socket that holds it.
  return _behaviour == Behaviour::Refuse ? _portHolder.localPort() : _listener.serverPort();
}

QString StandInGenerator::errorString() const { return _errorString; }

int StandInGenerator::connectionCount() const { return _connectionCount; }

const QList<QByteArray>& StandInGenerator::streams() const { return _streams; }

const QStringList& StandInGenerator::losses() const { return _losses; }

void StandInGenerator::_onNewConnection() {
  // Drains all that wait, so one signal may stand for several connections.
  while (_listener.hasWaiting()) {
    const NativeSocket::Descriptor descriptor = _listener.takeWaiting();
    if (_behaviour == Behaviour::NeverRead) {
      _unread.push_back(descriptor);
      emit connectionTaken(++_connectionCount);
    } else {
      _record(descriptor);
    }
  }
}

void StandInGenerator::_record(NativeSocket::Descriptor descriptor) {
  // Each Recording is allocated on its own and stays in the list until destruction. The lambdas
  // below keep references to it, which must survive the vector growing.
  Recording& recording = *_recordings.emplace_back(std::make_unique<Recording>());
  recording.number = ++_connectionCount;
  recording.socket = new StreamSocket(descriptor, this);
  recording.sinceTaken.start();
  emit connectionTaken(recording.number);

  if (_keeping == Keeping::InFolder) {
    // Four digits is a minimum width: 7 gives "0007.bin", 12345 gives "12345.bin".
    const QString name = QStringLiteral("%1.bin").arg(recording.number, 4, 10, QChar(u'0'));
    recording.file = std::make_unique<QFile>(QDir(_folder).filePath(name));
    // Opening for writing empties a file left by an earlier run. On failure the socket already
    // exists, which _lose needs to reset it.
    if (!recording.file->open(QIODevice::WriteOnly)) {
      _lose(recording, recording.file->errorString());
      return;
    }
  }
  StreamSocket* const socket = recording.socket;
  connect(socket, &StreamSocket::received, this,
          [this, &recording](QByteArrayView bytes) { _onReceived(recording, bytes); });
  connect(socket, &StreamSocket::endOfStream, this,
          [this, &recording] { _onReadFinished(recording); });
  connect(socket, &StreamSocket::failed, this, [this, &recording](const Failure& error) {
    _lose(recording, nameOf(error.kind) + QStringLiteral(": ") + error.message);
  });
  if (_behaviour == Behaviour::HalfCloseAtOnce) {
    if (const auto error = socket->finishSending()) {
      _lose(recording, error->message);
      return;
    }
  } else if (_behaviour == Behaviour::ReplyThenHalfClose) {
    // Closing the sending side waits until the whole reply is written. The handler is connected
    // before the write so that the signal cannot be missed.
    connect(socket, &StreamSocket::allWritten, this, [this, &recording] {
      if (const auto error = recording.socket->finishSending())
        _lose(recording, error->message);
    });
    socket->write(reply());
  }
  // Reading is turned on last, when all handlers are in place.
  socket->watchReading(true);
}

void StandInGenerator::_onReceived(Recording& recording, QByteArrayView bytes) {
  if (recording.over)
    return;
  if (_behaviour == Behaviour::ResetMidStream) {
    // Marked over before the reset, so signals it may cause are ignored. This outcome is neither
    // recorded nor lost, and emits nothing. Deletion is deferred because the socket is still
    // emitting the signal being handled.
    recording.over = true;
    recording.socket->reset();
    recording.socket->deleteLater();
    return;
  }
  recording.size += bytes.size();
  // With SizeOnly there is no file and neither branch applies, leaving just the size. A short
  // write counts as a loss.
  if (_keeping == Keeping::InMemory)
    recording.bytes.append(bytes);
  else if (recording.file && recording.file->write(bytes.data(), bytes.size()) != bytes.size())
    _lose(recording, recording.file->errorString());
}

void StandInGenerator::_onReadFinished(Recording& recording) {
  if (recording.over)
    return;
  // QFile buffers, so a full disk may show only now; the stream counts as recorded only after the
  // flush succeeds.
  if (recording.file && !recording.file->flush()) {
    _lose(recording, recording.file->errorString());
    return;
  }
  recording.over = true;
  const double seconds = double(recording.sinceTaken.nsecsElapsed()) / 1e9;
  if (_keeping == Keeping::InMemory)
    _streams.append(std::exchange(recording.bytes, {}));
  // Closes the file before the signal, so a receiver can open it complete.
  recording.file.reset();
  recording.socket->deleteLater();
  emit streamRecorded(recording.number, recording.size, seconds);
}

// Memory bytes are discarded, but a partly written file stays in the folder. The reason is
// appended before the signal, so a receiver already finds it in losses().
void StandInGenerator::_lose(Recording& recording, const QString& reason) {
  if (recording.over)
    return;
  recording.over = true;
  recording.bytes.clear();
  recording.file.reset();
  recording.socket->reset();
  recording.socket->deleteLater();
  _losses.append(reason);
  emit streamLost(recording.number, reason);
}
