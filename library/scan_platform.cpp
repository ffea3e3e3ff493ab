#include "scan_platform.h"

#include "asset_store.h"
#include "define.h"
#include "documents_directory.h"

#include <QFile>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {
ListedItem::Kind kindOf(const fs::directory_entry& entry) {
  // symlink_status looks at the entry itself, so a link is never followed.
  const fs::file_type type = entry.symlink_status().type();
  switch (type) {
    case fs::file_type::regular: return ListedItem::Kind::File;
    case fs::file_type::directory: return ListedItem::Kind::Folder;
    case fs::file_type::symlink: return ListedItem::Kind::Link;
    default: return ListedItem::Kind::Other;
  }
}

fs::path toFsPath(const QString& path) {
#ifdef Q_OS_WIN
  return fs::path(path.toStdWString());
#else
  return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString fromFsName(const fs::path& name) {
#ifdef Q_OS_WIN
  return QString::fromStdWString(name.native());
#else
  return QFile::decodeName(name.native().c_str());
#endif
}

[[noreturn]] void fail(const std::string& what, const QString& path, const std::string& why) {
  throw std::runtime_error(what + " " + path.toStdString() + ": " + why);
}
}  // namespace

QString HostScanPlatform::documentsDirectory() {
  return DocumentsDirectory::path();
}

std::vector<ListedItem> HostScanPlatform::listFolder(const QString& folder) {
  std::error_code error;
  fs::directory_iterator it(toFsPath(folder), error);
  if (error)
    fail("cannot list", folder, error.message());
  std::vector<ListedItem> items;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error)
      fail("cannot list", folder, error.message());
    // Built from the folder as given, so every listed path uses "/" before its file name.
    items.push_back({folder + u'/' + fromFsName(it->path().filename()), kindOf(*it)});
  }
  if (error)
    fail("cannot list", folder, error.message());
  return items;
}

bool HostScanPlatform::fileExists(const QString& path) {
  std::error_code error;
  const fs::file_status status = fs::status(toFsPath(path), error);
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
    fail("cannot test", path, error.message());
  return fs::exists(status) && !fs::is_directory(status);
}

QByteArray HostScanPlatform::readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    fail("cannot read", path, file.errorString().toStdString());
  QByteArray bytes = file.readAll();
  if (file.error() != QFile::NoError)
    fail("cannot read", path, file.errorString().toStdString());
  return bytes;
}

bool HostScanPlatform::isEmbeddedHost() {
  return ::isEmbeddedHost();
}

QByteArray HostScanPlatform::readAsset(const QString& key) {
  return AssetStore::readBytes(key);
}
