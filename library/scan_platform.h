#pragma once

#include "documents_directory.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

// One item directly inside a listed folder. Links are reported as links, never followed.
struct ListedItem {
  enum class Kind { File, Folder, Link, Other };
  QString path;
  Kind kind;
};

// A folder's listing, handed over a batch at a time, so that a folder of tens of thousands of
// files never holds the event loop for long. May throw std::runtime_error.
class FolderListing {
 public:
  virtual ~FolderListing() = default;
  // Appends up to `count` further items to `items`; false once the end has been reached.
  [[nodiscard]] virtual bool readSome(std::vector<ListedItem>& items, size_t count) = 0;
};

// What the library scan asks of the platform. Every call may throw std::runtime_error. A read
// gives at most `limit` bytes from the start of the file or item, and reads no further.
class ScanPlatform {
 public:
  virtual ~ScanPlatform() = default;
  [[nodiscard]] virtual QString documentsDirectory() = 0;
  [[nodiscard]] virtual std::unique_ptr<FolderListing> openFolder(const QString& folder) = 0;
  [[nodiscard]] virtual bool fileExists(const QString& path) = 0;
  [[nodiscard]] virtual QByteArray readFile(const QString& path, qsizetype limit) = 0;
  [[nodiscard]] virtual bool isEmbeddedHost() = 0;
  [[nodiscard]] virtual QByteArray readAsset(const QString& key, qsizetype limit) = 0;
};

// The real file system, the documents lookup it is given and the packaged asset store.
class HostScanPlatform final : public ScanPlatform {
 public:
  explicit HostScanPlatform(DocumentsDirectory::Lookup documents);

  [[nodiscard]] QString documentsDirectory() override;
  [[nodiscard]] std::unique_ptr<FolderListing> openFolder(const QString& folder) override;
  [[nodiscard]] bool fileExists(const QString& path) override;
  [[nodiscard]] QByteArray readFile(const QString& path, qsizetype limit) override;
  [[nodiscard]] bool isEmbeddedHost() override;
  [[nodiscard]] QByteArray readAsset(const QString& key, qsizetype limit) override;

 private:
  DocumentsDirectory::Lookup _documents;
};
