/*
 * Owns each accepted descriptor from arrival until takeWaiting() hands it over; the destructor
 * closes the rest.
 */
#include "descriptor_listener.h"

DescriptorListener::~DescriptorListener() {
  for (const NativeSocket::Descriptor descriptor : _waiting)
    NativeSocket::close(descriptor);
}

NativeSocket::Descriptor DescriptorListener::takeWaiting() {
  if (_waiting.empty())
    return NativeSocket::invalid;
  const NativeSocket::Descriptor next = _waiting.front();
  _waiting.pop_front();
  return next;
}

// Qt's own pending queue stays empty, so nextPendingConnection() yields nothing here.
void DescriptorListener::incomingConnection(qintptr descriptor) {
  // QTcpServer emits newConnection() right after this.
  _waiting.push_back(descriptor);
}
