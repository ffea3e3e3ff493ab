/*
 * Does the counting behind the connection limits. ClientSlots keeps a total and a count per
 * address, which take() and release() must change together; HeldClients keeps a list in arrival
 * order beside its own count per address. Removals from that list go through takeAt(), which keeps
 * the two in step.
 */
#include "client_slots.h"

#include <algorithm>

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
  // An address without a slot changes nothing, so the total stays the sum of the counts per
  // address.
  if (held == _held.end())
    return;
  --_open;
  if (--*held == 0)
    _held.erase(held);
}

bool HeldClients::hold(const QHostAddress& address, NativeSocket::Descriptor descriptor,
                       Clock::time_point deadline) {
  if (int(_held.size()) >= _total || _per.value(address) >= _perAddress)
    return false;
  _held.push_back({address, descriptor, deadline});
  ++_per[address];
  return true;
}

NativeSocket::Descriptor HeldClients::takeNext(const QHostAddress& address) {
  return takeAt(std::find_if(_held.begin(), _held.end(),
                             [&](const Held& held) { return held.address == address; }));
}

NativeSocket::Descriptor HeldClients::takeExpired(Clock::time_point now) {
  const auto held = earliest();
  return held != _held.end() && held->deadline <= now ? takeAt(held) : NativeSocket::invalid;
}

std::optional<HeldClients::Clock::time_point> HeldClients::nextDeadline() const {
  const auto held = earliest();
  return held != _held.end() ? std::optional(held->deadline) : std::nullopt;
}

std::vector<HeldClients::Held>::const_iterator HeldClients::earliest() const {
  // Among equal deadlines the first is chosen, which is the one that arrived first.
  return std::min_element(_held.begin(), _held.end(),
                          [](const Held& a, const Held& b) { return a.deadline < b.deadline; });
}

NativeSocket::Descriptor HeldClients::takeAt(std::vector<Held>::const_iterator held) {
  if (held == _held.end())
    return NativeSocket::invalid;
  const NativeSocket::Descriptor descriptor = held->descriptor;
  // The count is settled before the erase, which destroys the address it is looked up by.
  if (--_per[held->address] == 0)
    _per.remove(held->address);
  _held.erase(held);
  return descriptor;
}
