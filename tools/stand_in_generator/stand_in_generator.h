#pragma once

#include "descriptor_listener.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <memory>
#include <vector>

class QFile;

// Stands in for the signal generator: takes connections on an address and records each stream
// whole, or misbehaves on purpose so that a sender's failure paths can be shown.
class StandInGenerator final : public QObject {
  Q_OBJECT

 public:
  enum class Behaviour {
    Record,              // accept and record every stream up to its end
    Refuse,              // hold the port without listening, so connection attempts are refused
    ResetMidStream,      // accept, and reset the connection as soon as the first bytes arrive
    NeverRead,           // accept connections, but never read a byte from them
    HalfCloseAtOnce,     // close its own sending side on accepting, then record as Record does
    ReplyThenHalfClose,  // send some bytes of its own, close its sending side, then record
  };
  // Where a recorded stream's bytes go; its size and duration are reported in every case.
  enum class Keeping {
    InMemory,  // streams() holds them
    InFolder,  // one file per stream in the folder, written as the bytes arrive
    SizeOnly,  // dropped as they arrive
  };

  explicit StandInGenerator(Behaviour behaviour = Behaviour::Record, QObject* parent = nullptr);
  ~StandInGenerator() override;

  // Keeping::InFolder names the files "0001.bin", "0002.bin", ... in order of connection.
  void keep(Keeping keeping, const QString& folder = {});

  // Takes the address (port 0: one the system chooses). False, with errorString(), when it
  // cannot be had.
  [[nodiscard]] bool start(const QHostAddress& address, quint16 port = 0);
  [[nodiscard]] quint16 port() const;
  [[nodiscard]] QString errorString() const;

  // Connections taken so far.
  [[nodiscard]] int connectionCount() const;
  // Whole streams recorded in memory, in the order they ended.
  [[nodiscard]] const QList<QByteArray>& streams() const;
  // Why each stream that was not recorded whole was lost ("reset: ..."), in the order they ended.
  [[nodiscard]] const QStringList& losses() const;

  // What ReplyThenHalfClose sends on each connection.
  static const QByteArray& reply();

 signals:
  void connectionTaken(int number);
  // A stream ended with its sender's end of stream; `seconds` runs from the connection's
  // acceptance.
  void streamRecorded(int number, qint64 size, double seconds);
  // A stream that could not be recorded whole (the connection failed, or its file could not be
  // written).
  void streamLost(int number, const QString& reason);

 private:
  struct Recording;

  void _onNewConnection();
  void _record(NativeSocket::Descriptor descriptor);
  void _onReceived(Recording& recording, QByteArrayView bytes);
  void _onReadFinished(Recording& recording);
  void _lose(Recording& recording, const QString& reason);

  Behaviour _behaviour;
  Keeping _keeping = Keeping::InMemory;
  QString _folder;
  DescriptorListener _listener;
  QTcpSocket _portHolder;
  QString _errorString;
  int _connectionCount = 0;
  QList<QByteArray> _streams;
  QStringList _losses;
  std::vector<NativeSocket::Descriptor> _unread;  // NeverRead's connections, reset when it goes
  std::vector<std::unique_ptr<Recording>> _recordings;
};
