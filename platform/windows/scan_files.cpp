/*
 * Lists a folder in batches and tests or reads single files. listFolder() opens the directory at
 * once, so a folder that cannot be opened fails there and not at the first batch; readSome() then
 * moves one iterator onward from call to call. System errors go to fail() with the path concerned.
 */
#include "scan_files.h"

#include "failure.h"

#include <QFile>
#include <filesystem>

namespace {
namespace fs = std::filesystem;

ListedItem::Kind kindOf(const fs::directory_entry& entry, std::error_code& error) {
  // The kinds come with the listing itself, so a large folder costs no system call per item. A
  // link is asked about first, so that it is never followed.
  if (entry.is_symlink(error))
    return ListedItem::Kind::Link;
  // After a failed query the rest are skipped, as a successful one would clear the error; the
  // caller tests it before using the kind.
  if (!error && entry.is_regular_file(error))
    return ListedItem::Kind::File;
  if (!error && entry.is_directory(error))
    return ListedItem::Kind::Folder;
  return ListedItem::Kind::Other;
}

QString fromFsName(const fs::path& name) { return QString::fromStdWString(name.native()); }
fs::path toFsPath(const QString& path) { return fs::path(path.toStdWString()); }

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
      // Tested before the entry is used, so the iterator stays on it for the next call: of three
      // entries with a count of 2, the second call adds the third and returns false.
      if (count-- == 0)
        return true;
      const ListedItem::Kind kind = kindOf(*_it, error);
      if (error)
        fail("cannot list", _folder, QString::fromLocal8Bit(error.message()));
      // Built from the folder as given, so every listed path uses "/" before its file name.
      items.push_back({_folder + u'/' + fromFsName(_it->path().filename()), kind});
    }
    // A failed increment leaves the end iterator and so ends the loop; without this test a broken
    // listing would pass for a complete one.
    if (error)
      fail("cannot list", _folder, QString::fromLocal8Bit(error.message()));
    return false;
  }

 private:
  QString _folder;
  fs::directory_iterator _it;
};
}  // namespace

std::unique_ptr<FolderListing> listFolder(const QString& folder) {
  return std::make_unique<DirectoryListing>(folder);
}

bool isFileAt(const QString& path) {
  std::error_code error;
  const fs::file_status status = fs::status(toFsPath(path), error);
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
    fail("cannot test", path, QString::fromLocal8Bit(error.message()));
  // Whatever exists and is no folder counts. status() follows links, so a link is judged by its
  // target.
  return fs::exists(status) && !fs::is_directory(status);
}

QByteArray readFileStart(const QString& path, qsizetype limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    fail("cannot read", path, file.errorString());
  QByteArray bytes = file.read(limit);
  if (file.error() != QFile::NoError)
    fail("cannot read", path, file.errorString());
  return bytes;
}
