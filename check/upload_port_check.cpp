/*
 * Tells whether the upload server can have its port by binding it for a moment. Only when the bind
 * says the address is in use are the listening processes looked up, and their names decide the
 * result. A port held by this program alone counts as good, while one held by another process, or
 * by one that cannot be named, does not.
 */
#include "upload_port_check.h"

#include "define.h"
#include "port_owner.h"

#include <QStringList>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Binds the port as the upload server does (every IPv4 interface, addresses reusable) and lets
// it go at once, without listening; 0 when that worked, else the system's error.
int tryBinding(quint16 port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0)
    return errno;
  // Connections of an earlier server still in TIME_WAIT would otherwise make the bind fail with
  // nobody listening.
  const int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(port);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  // errno is taken here, before close() can change it.
  const int outcome =
      ::bind(socket, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 ? 0 : errno;
  ::close(socket);
  return outcome;
}
}  // namespace

CheckLine checkUploadPort(quint16 port) {
  const int outcome = tryBinding(port);
  if (outcome == 0)
    return {true, QStringLiteral("port %1 is free for the upload server").arg(port)};
  // Other errors, such as EACCES for a privileged port, say nothing about a holder, so no process
  // is looked up.
  if (outcome != EADDRINUSE)
    return {false, QStringLiteral("port %1 cannot be taken: %2")
                       .arg(port)
                       .arg(QString::fromLocal8Bit(std::strerror(outcome)))};

  const std::vector<PortOwner::Process> holders = PortOwner::processesListeningOn(port);
  if (holders.empty())
    return {false, QStringLiteral("port %1 is taken by a process this user cannot see (run the "
                                  "check as root to name it)")
                       .arg(port)};
  QStringList names;
  for (const PortOwner::Process& holder : holders)
    names << QStringLiteral("%1 (pid %2)").arg(holder.name).arg(holder.pid);
  // all_of is true for an empty list, so the return for no holders has to come first. One holder
  // with another name is enough to fail the check.
  const bool byTheProgram = std::all_of(
      holders.begin(), holders.end(),
      [](const PortOwner::Process& holder) { return holder.name == QLatin1String(programName); });
  if (byTheProgram)
    return {true, QStringLiteral("port %1 is taken by %2: the upload server is running")
                      .arg(port)
                      .arg(names.join(QStringLiteral(", ")))};
  return {false, QStringLiteral("port %1 is taken by %2, so the upload server cannot start")
                     .arg(port)
                     .arg(names.join(QStringLiteral(", ")))};
}
