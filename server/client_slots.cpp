#include "client_slots.h"

bool ClientSlots::take(const QHostAddress& address) {
  if (full())
    return false;
  int& held = _held[address];
  if (held >= _perAddress)
    return false;
  ++held;
  ++_open;
  return true;
}

void ClientSlots::release(const QHostAddress& address) {
  const auto held = _held.find(address);
  if (held == _held.end())
    return;
  --_open;
  if (--*held == 0)
    _held.erase(held);
}
