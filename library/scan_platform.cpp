#include "scan_platform.h"

#include "asset_store.h"
#include "define.h"
#include "documents_directory.h"
#include "failure.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <filesystem>
#else
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_WIN
namespace fs = std::filesystem;

ListedItem::Kind kindOf(const fs::directory_entry& entry, std::error_code& error) {
  // The kinds come with the listing itself, so a large folder costs no system call per item. A
  // link is asked about first, so that it is never followed.
  if (entry.is_symlink(error))
    return ListedItem::Kind::Link;
  if (!error && entry.is_regular_file(error))
    return ListedItem::Kind::File;
  if (!error && entry.is_directory(error))
    return ListedItem::Kind::Folder;
  return ListedItem::Kind::Other;
}

QString fromFsName(const fs::path& name) { return QString::fromStdWString(name.native()); }
fs::path toFsPath(const QString& path) { return fs::path(path.toStdWString()); }
#else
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
#endif

}  // namespace

HostScanPlatform::HostScanPlatform(DocumentsDirectory::Lookup documents)
    : _documents(std::move(documents)) {}

QString HostScanPlatform::documentsDirectory() {
  return DocumentsDirectory::absolutePath(_documents);
}

#ifdef Q_OS_WIN
namespace {
class DirectoryListing final : public FolderListing {
 public:
  explicit DirectoryListing(const QString& folder) : _folder(folder) {
    std::error_code error;
    _it = fs::directory_iterator(toFsPath(folder), error);
    if (error)
      fail("cannot list", folder, QString::fromLocal8Bit(error.message()));
  }

  bool readSome(std::vector<ListedItem>& items, size_t count) override {
    std::error_code error;
    for (const fs::directory_iterator end; _it != end; _it.increment(error)) {
      if (error)
        fail("cannot list", _folder, QString::fromLocal8Bit(error.message()));
      if (count-- == 0)
        return true;
      const ListedItem::Kind kind = kindOf(*_it, error);
      if (error)
        fail("cannot list", _folder, QString::fromLocal8Bit(error.message()));
      // Built from the folder as given, so every listed path uses "/" before its file name.
      items.push_back({_folder + u'/' + fromFsName(_it->path().filename()), kind});
    }
    if (error)
      fail("cannot list", _folder, QString::fromLocal8Bit(error.message()));
    return false;
  }

 private:
  QString _folder;
  fs::directory_iterator _it;
};
}  // namespace
#else
namespace {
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
#endif

std::unique_ptr<FolderListing> HostScanPlatform::openFolder(const QString& folder) {
  return std::make_unique<DirectoryListing>(folder);
}

#ifdef Q_OS_WIN
bool HostScanPlatform::fileExists(const QString& path) {
  std::error_code error;
  const fs::file_status status = fs::status(toFsPath(path), error);
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
    fail("cannot test", path, QString::fromLocal8Bit(error.message()));
  return fs::exists(status) && !fs::is_directory(status);
}
#else
// A plain stat: std::filesystem would build and take apart a path object for each of the three
// or four tests a waveform takes.
bool HostScanPlatform::fileExists(const QString& path) {
  struct stat status;
  if (::stat(QFile::encodeName(path).constData(), &status) == 0)
    return !S_ISDIR(status.st_mode);
  if (errno != ENOENT && errno != ENOTDIR)
    fail("cannot test", path, systemError());
  return false;
}
#endif

#ifdef Q_OS_WIN
QByteArray HostScanPlatform::readFile(const QString& path, qsizetype limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    fail("cannot read", path, file.errorString());
  QByteArray bytes = file.read(limit);
  if (file.error() != QFile::NoError)
    fail("cannot read", path, file.errorString());
  return bytes;
}
#else
// Plain open and read: QFile asks for the file's status three times on the way, which a scan of a
// large library would pay once per description.
QByteArray HostScanPlatform::readFile(const QString& path, qsizetype limit) {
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
#endif

bool HostScanPlatform::isEmbeddedHost() { return ::isEmbeddedHost(); }

QByteArray HostScanPlatform::readAsset(const QString& key, qsizetype limit) {
  return AssetStore::readStart(key, limit);
}
