/*
 * Sorts the IPv4 addresses into loopback and others, then builds the pages from one of the two
 * lists alone.
 */
#include "upload_addresses.h"

QStringList uploadPageAddresses(const QList<QHostAddress>& addresses, quint16 port) {
  QList<QHostAddress> others;
  QList<QHostAddress> loopback;
  for (const QHostAddress& address : addresses) {
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
      continue;
    QList<QHostAddress>& kind = address.isLoopback() ? loopback : others;
    if (!kind.contains(address))
      kind.append(address);
  }
  QStringList pages;
  // Without an IPv4 address both lists are empty, and so is the result.
  for (const QHostAddress& address : others.isEmpty() ? loopback : others)
    pages.append(QStringLiteral("http://%1:%2/").arg(address.toString()).arg(port));
  return pages;
}
