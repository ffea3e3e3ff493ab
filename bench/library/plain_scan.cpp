#include "plain_scan.h"

#include "define.h"

#include <QFile>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
bool fileExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

size_t readWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot open " + path);
  char buffer[4096];
  size_t total = 0;
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0; total += size_t(n))
    if (n < 0) {
      ::close(fd);
      throw std::runtime_error("cannot read " + path);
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
  const std::string base = QFile::encodeName(folder).toStdString() + '/';
  DIR* dir = ::opendir(base.c_str());
  if (!dir)
    throw std::runtime_error("cannot list " + base);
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
    const std::string stem = base + name.substr(0, name.size() - 4);
    if (fileExists(stem + ".txt")) {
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
