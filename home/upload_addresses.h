#pragma once

#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <functional>

// Names the machine's network addresses as they are now (QNetworkInterface::allAddresses() in
// the program).
using NetworkAddressLookup = std::function<QList<QHostAddress>()>;

// The upload page's address on each of the machine's IPv4 addresses, "http://ADDRESS:PORT/", in
// the order given and each address once. The loopback addresses are left out, as a browser on
// another machine cannot use them, unless the machine has no other IPv4 address.
[[nodiscard]] QStringList uploadPageAddresses(const QList<QHostAddress>& addresses, quint16 port);
