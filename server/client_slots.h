#pragma once

#include <QHash>
#include <QHostAddress>

// The connection slots of one listener, shared between client addresses: no address holds more
// than its share, so that one client with many connections cannot keep the others out.
class ClientSlots {
 public:
  ClientSlots(int total, int perAddress) : _total(total), _perAddress(perAddress) {}

  // Every slot is taken: further clients wait in the listen queue.
  [[nodiscard]] bool full() const { return _open >= _total; }
  // Takes a slot for a client of that address; false when none is free for it.
  [[nodiscard]] bool take(const QHostAddress& address);
  // The client's connection has ended.
  void release(const QHostAddress& address);

 private:
  const int _total;
  const int _perAddress;
  int _open = 0;
  QHash<QHostAddress, int> _held;  // addresses that hold at least one slot
};
