#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

// The files the library scan touches, asked of the system as cheaply as it allows: a scan of a
// large library asks for a listing, three or four tests and a read per waveform. Every call fails
// through fail() (core/failure.h).

// One item directly inside a listed folder. Links are reported as links, never followed.
struct ListedItem {
  enum class Kind { File, Folder, Link, Other };
  QString path;
  Kind kind;
};

// A folder's listing, handed over a batch at a time, so that a folder of tens of thousands of
// files never holds the event loop for long.
class FolderListing {
 public:
  virtual ~FolderListing() = default;
  // Appends up to `count` further items to `items`; false once the end has been reached.
  [[nodiscard]] virtual bool readSome(std::vector<ListedItem>& items, size_t count) = 0;
};

// The listing of `folder`; every listed path is the folder as given, "/" and the item's name.
[[nodiscard]] std::unique_ptr<FolderListing> listFolder(const QString& folder);
// Whether something other than a folder is at `path`, followed through links; false when nothing
// is there.
[[nodiscard]] bool isFileAt(const QString& path);
// At most `limit` bytes from the start of the file, read no further.
[[nodiscard]] QByteArray readFileStart(const QString& path, qsizetype limit);
