#pragma once

#include "native_socket.h"

#include <QHash>
#include <QHostAddress>
#include <chrono>
#include <optional>
#include <vector>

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

// Connections accepted beyond their address's share, held unread until that address has a slot
// again (the longest held first) or their deadline passes. Bounded per address and for all
// addresses together, so that a flood of connections pins no more descriptors than that. Whoever
// takes a connection out owns its descriptor.
class HeldClients {
 public:
  using Clock = std::chrono::steady_clock;

  HeldClients(int perAddress, int total) : _perAddress(perAddress), _total(total) {}

  // Holds the connection until its deadline; false when its address or all together hold as
  // many as they may.
  [[nodiscard]] bool hold(const QHostAddress& address, NativeSocket::Descriptor descriptor,
                          Clock::time_point deadline);
  // The address's connection held longest; NativeSocket::invalid when it has none.
  [[nodiscard]] NativeSocket::Descriptor takeNext(const QHostAddress& address);
  // A connection whose deadline is not after `now`, the earliest first; NativeSocket::invalid
  // when there is none.
  [[nodiscard]] NativeSocket::Descriptor takeExpired(Clock::time_point now);
  // The earliest deadline of those held; none while nothing is held.
  [[nodiscard]] std::optional<Clock::time_point> nextDeadline() const;

 private:
  struct Held {
    QHostAddress address;
    NativeSocket::Descriptor descriptor;
    Clock::time_point deadline;
  };
  [[nodiscard]] std::vector<Held>::const_iterator earliest() const;
  NativeSocket::Descriptor takeAt(std::vector<Held>::const_iterator held);

  const int _perAddress;
  const int _total;
  std::vector<Held> _held;        // in order of arrival
  QHash<QHostAddress, int> _per;  // addresses that have at least one connection held
};
