/*
 * Finds the processes behind a listening port in two steps. The socket tables under /proc/net give
 * the inodes of the listeners on that port, then the descriptor links of each process are searched
 * for those inodes. A table that cannot be opened reads as empty text and so adds no inodes.
 */
#include "port_owner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace PortOwner {
namespace {
constexpr QStringView listenState = u"0A";

QString readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QString::fromLatin1(file.readAll());
}
}  // namespace

std::vector<quint64> listeningInodes(QStringView table, quint16 port) {
  std::vector<quint64> inodes;
  for (QStringView line : table.split(u'\n', Qt::SkipEmptyParts)) {
    const QList<QStringView> fields = line.split(u' ', Qt::SkipEmptyParts);
    // The table's heading has "st" in this column, so it is dropped here too.
    if (fields.size() < 10 || fields[3] != listenState)
      continue;
    const qsizetype colon = fields[1].lastIndexOf(u':');
    bool isNumber = false;
    // The port is the hexadecimal part after the last colon: "0100007F:1F90" gives 8080. Text that
    // is not a number converts to 0, which isNumber keeps from matching port 0.
    if (colon < 0 || fields[1].mid(colon + 1).toUInt(&isNumber, 16) != port || !isNumber)
      continue;
    const quint64 inode = fields[9].toULongLong(&isNumber);
    if (isNumber && inode != 0)
      inodes.push_back(inode);
  }
  return inodes;
}

std::vector<Process> processesHolding(const std::vector<quint64>& inodes) {
  std::vector<QString> links;
  for (quint64 inode : inodes)
    links.push_back(QStringLiteral("socket:[%1]").arg(inode));
  std::vector<Process> holders;
  const QDir proc(QStringLiteral("/proc"));
  for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool isPid = false;
    const int pid = entry.toInt(&isPid);
    if (!isPid)
      continue;
    const QDir descriptors(proc.filePath(entry + QStringLiteral("/fd")));
    // Socket links point to no real file, and QDir lists such links only with the System filter. A
    // folder this user may not read gives an empty list, so its process is passed over.
    const QStringList fds = descriptors.entryList(QDir::System | QDir::NoDotAndDotDot);
    const bool holds = std::any_of(fds.begin(), fds.end(), [&](const QString& fd) {
      // Qt makes the link's target an absolute path, hence the comparison of its end only.
      const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
      return std::any_of(links.begin(), links.end(),
                         [&](const QString& link) { return target.endsWith(link); });
    });
    if (holds)
      holders.push_back({pid, readAll(proc.filePath(entry + QStringLiteral("/comm"))).trimmed()});
  }
  return holders;
}

std::vector<Process> processesListeningOn(quint16 port) {
  std::vector<quint64> inodes = listeningInodes(readAll(QStringLiteral("/proc/net/tcp")), port);
  const std::vector<quint64> inodes6 =
      listeningInodes(readAll(QStringLiteral("/proc/net/tcp6")), port);
  inodes.insert(inodes.end(), inodes6.begin(), inodes6.end());
  return inodes.empty() ? std::vector<Process>{} : processesHolding(inodes);
}

}  // namespace PortOwner
