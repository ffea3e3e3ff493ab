#pragma once

#include <QString>
#include <QStringView>
#include <vector>

// Who listens on a TCP port, from what the system shows of its sockets under /proc.
namespace PortOwner {

struct Process {
  int pid;
  QString name;
};

// The socket inodes of the listening sockets on `port` in a table laid out as /proc/net/tcp and
// /proc/net/tcp6 are ("sl local_address rem_address st ... inode", addresses in hexadecimal).
[[nodiscard]] std::vector<quint64> listeningInodes(QStringView table, quint16 port);

// The processes, among those this user may look into, that hold one of the sockets; a socket
// held by several processes (after a fork) names each.
[[nodiscard]] std::vector<Process> processesHolding(const std::vector<quint64>& inodes);

// Both together, for this network namespace's IPv4 and IPv6 sockets.
[[nodiscard]] std::vector<Process> processesListeningOn(quint16 port);

}  // namespace PortOwner
