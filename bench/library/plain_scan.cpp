/*
 * Lists a folder, then probes and reads the files beside each waveform, counting as it goes. The
 * counts let a caller check that the work was done; the file contents are dropped. Names are
 * collected and the listing closed before the first probe.
 */
#include "plain_scan.h"

#include "define.h"
#include "failure.h"

#include <QFile>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
bool fileExists(const std::string& path) {
  struct stat status;
  // stat() follows links, so a link counts by its target and a dangling one as absent.
  return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

size_t readWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    fail({FailureKind::Unreadable,
          QStringLiteral("cannot open ") + QFile::decodeName(path.c_str())});
  char buffer[4096];
  size_t total = 0;
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0; total += size_t(n))
    if (n < 0) {
      ::close(fd);
      fail({FailureKind::Unreadable,
            QStringLiteral("cannot read ") + QFile::decodeName(path.c_str())});
    }
  ::close(fd);
  return total;
}

bool endsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}
}  // namespace

namespace PlainScan {

Counts run(const QString& folder) {
  // The trailing slash lets file names be appended directly.
  const std::string base = QFile::encodeName(folder).toStdString() + '/';
  DIR* dir = ::opendir(base.c_str());
  if (!dir)
    fail({FailureKind::Unreadable,
          QStringLiteral("cannot list ") + QFile::decodeName(base.c_str())});
  // Takes regular files only, so `listed` leaves out folders, links and the dot entries.
  std::vector<std::string> files;
  while (const dirent* item = ::readdir(dir))
    if (item->d_type == DT_REG)
      files.emplace_back(item->d_name);
  ::closedir(dir);

  Counts counts;
  counts.listed = files.size();
  for (const std::string& name : files) {
    if (!endsWith(name, ".bin"))
      continue;
    ++counts.waveforms;
    // Cuts the four characters of ".bin": "wave-00007.bin" gives "wave-00007".
    const std::string stem = base + name.substr(0, name.size() - 4);
    if (fileExists(stem + ".txt")) {
      // Asked for its cost alone, once per description; the answer is unused.
      fileExists(embeddedLauncherPath);
      counts.descriptionBytes += readWhole(stem + ".txt");
      ++counts.descriptions;
    }
    fileExists(stem + ".png");
    fileExists(stem + ".neg");
  }
  return counts;
}

}  // namespace PlainScan
