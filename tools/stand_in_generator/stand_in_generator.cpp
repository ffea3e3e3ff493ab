#include "stand_in_generator.h"

#include "reset_connection.h"

#include <QDir>
#include <QFile>
#include <QPointer>

// One connection being recorded.
struct StandInGenerator::Recording {
  int number = 0;
  QPointer<QTcpSocket> socket;
  QElapsedTimer sinceTaken;
  QByteArray bytes;
  std::unique_ptr<QFile> file;
  qint64 size = 0;
  bool over = false;
};

StandInGenerator::StandInGenerator(Behaviour behaviour, QObject* parent)
    : QObject(parent), _behaviour(behaviour) {
  connect(&_server, &QTcpServer::newConnection, this, &StandInGenerator::_onNewConnection);
  connect(&_server, &HoldingServer::connectionHeld, this, [this] { emit connectionTaken(++_connectionCount); });
  if (_behaviour == Behaviour::NeverRead)
    _server.holdUnread();
}

StandInGenerator::~StandInGenerator() {
  // The sockets die with the server, after the recordings: nothing of theirs may reach us then.
  for (const auto& recording : _recordings)
    if (recording->socket)
      recording->socket->disconnect(this);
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
    started = _server.listen(address, port);
    _errorString = _server.errorString();
  }
  return started;
}

quint16 StandInGenerator::port() const {
  return _behaviour == Behaviour::Refuse ? _portHolder.localPort() : _server.serverPort();
}

QString StandInGenerator::errorString() const {
  return _errorString;
}

int StandInGenerator::connectionCount() const {
  return _connectionCount;
}

const QList<QByteArray>& StandInGenerator::streams() const {
  return _streams;
}

void StandInGenerator::_onNewConnection() {
  while (QTcpSocket* socket = _server.nextPendingConnection()) {
    Recording& recording = *_recordings.emplace_back(std::make_unique<Recording>());
    recording.number = ++_connectionCount;
    recording.socket = socket;
    recording.sinceTaken.start();
    emit connectionTaken(recording.number);

    if (_keeping == Keeping::InFolder) {
      const QString name = QStringLiteral("%1.bin").arg(recording.number, 4, 10, QChar(u'0'));
      recording.file = std::make_unique<QFile>(QDir(_folder).filePath(name));
      if (!recording.file->open(QIODevice::WriteOnly)) {
        _lose(recording, recording.file->errorString());
        continue;
      }
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, &recording] { _onReadyRead(recording); });
    // Qt closes the whole socket at the sender's end of stream (and reports a reset the same way).
    connect(socket, &QTcpSocket::disconnected, this, [this, &recording] { _onReadFinished(recording); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, &recording](QAbstractSocket::SocketError error) {
      if (error != QAbstractSocket::RemoteHostClosedError)
        _lose(recording, recording.socket->errorString());
    });
    if (socket->bytesAvailable() > 0)
      _onReadyRead(recording);
  }
}

void StandInGenerator::_onReadyRead(Recording& recording) {
  if (recording.over)
    return;
  if (_behaviour == Behaviour::ResetMidStream) {
    recording.over = true;
    resetConnection(*recording.socket);
    return;
  }
  if (_keeping == Keeping::SizeOnly) {
    // Read into one reused block (QTcpSocket::skip leaves the last byte behind in Qt 6.4).
    _scratch.resize(1 << 20);
    for (qint64 count; (count = recording.socket->read(_scratch.data(), _scratch.size())) > 0;)
      recording.size += count;
    return;
  }
  const QByteArray chunk = recording.socket->readAll();
  recording.size += chunk.size();
  if (!recording.file)
    recording.bytes += chunk;
  else if (recording.file->write(chunk) != chunk.size())
    _lose(recording, recording.file->errorString());
}

void StandInGenerator::_onReadFinished(Recording& recording) {
  _onReadyRead(recording);
  if (recording.over)
    return;
  if (recording.file && !recording.file->flush()) {
    _lose(recording, recording.file->errorString());
    return;
  }
  recording.over = true;
  const double seconds = double(recording.sinceTaken.nsecsElapsed()) / 1e9;
  if (_keeping == Keeping::InMemory)
    _streams.append(std::exchange(recording.bytes, {}));
  recording.file.reset();
  recording.socket->deleteLater();
  emit streamRecorded(recording.number, recording.size, seconds);
}

void StandInGenerator::_lose(Recording& recording, const QString& reason) {
  if (recording.over)
    return;
  recording.over = true;
  recording.bytes.clear();
  recording.file.reset();
  if (recording.socket) {
    recording.socket->abort();
    recording.socket->deleteLater();
  }
  emit streamLost(recording.number, reason);
}
