#include "scan_files.h"

#include "failure.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

ListedItem::Kind kindOf(DIR* dir, const dirent& item, const QString& folder) {
  switch (item.d_type) {
    case DT_REG:
      return ListedItem::Kind::File;
    case DT_DIR:
      return ListedItem::Kind::Folder;
    case DT_LNK:
      return ListedItem::Kind::Link;
    case DT_UNKNOWN:
      break;  // a file system that leaves the kind out: ask for the item itself
    default:
      return ListedItem::Kind::Other;
  }
  struct stat status;
  if (::fstatat(::dirfd(dir), item.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
    fail("cannot list", folder, systemError());
  if (S_ISLNK(status.st_mode))
    return ListedItem::Kind::Link;
  if (S_ISREG(status.st_mode))
    return ListedItem::Kind::File;
  return S_ISDIR(status.st_mode) ? ListedItem::Kind::Folder : ListedItem::Kind::Other;
}

// readdir hands over each item's kind with its name. std::filesystem would build and take apart a
// whole path object per item, which on a folder of tens of thousands of files costs far more.
class DirectoryListing final : public FolderListing {
 public:
  explicit DirectoryListing(const QString& folder)
      : _folder(folder), _dir(::opendir(QFile::encodeName(folder).constData())) {
    if (!_dir)
      fail("cannot list", folder, systemError());
  }
  ~DirectoryListing() override { ::closedir(_dir); }
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  bool readSome(std::vector<ListedItem>& items, size_t count) override {
    while (count > 0) {
      errno = 0;
      const dirent* item = ::readdir(_dir);
      if (!item) {
        if (errno)
          fail("cannot list", _folder, systemError());
        return false;
      }
      if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
        continue;
      // Built from the folder as given, so every listed path uses "/" before its file name.
      items.push_back(
          {_folder + u'/' + QFile::decodeName(item->d_name), kindOf(_dir, *item, _folder)});
      --count;
    }
    return true;
  }

 private:
  QString _folder;
  DIR* _dir;
};
}  // namespace

std::unique_ptr<FolderListing> listFolder(const QString& folder) {
  return std::make_unique<DirectoryListing>(folder);
}

// A plain stat: std::filesystem would build and take apart a path object for each of the three
// or four tests a waveform takes.
bool isFileAt(const QString& path) {
  struct stat status;
  if (::stat(QFile::encodeName(path).constData(), &status) == 0)
    return !S_ISDIR(status.st_mode);
  if (errno != ENOENT && errno != ENOTDIR)
    fail("cannot test", path, systemError());
  return false;
}

// Plain open and read: QFile asks for the file's status three times on the way, which a scan of a
// large library would pay once per description.
QByteArray readFileStart(const QString& path, qsizetype limit) {
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0)
        ::close(fd);
    }
  } file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0)
    fail("cannot read", path, systemError());
  QByteArray bytes(limit, Qt::Uninitialized);
  qsizetype filled = 0;
  while (filled < limit) {
    const ssize_t n = ::read(file.fd, bytes.data() + filled, size_t(limit - filled));
    if (n == 0)
      break;
    if (n > 0)
      filled += n;
    else if (errno != EINTR)  // a folder fails here too
      fail("cannot read", path, systemError());
  }
  bytes.truncate(filled);
  return bytes;
}
