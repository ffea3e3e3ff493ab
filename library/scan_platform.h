#pragma once

#include "documents_directory.h"
#include "scan_files.h"

#include <QByteArray>
#include <QString>
#include <memory>

// What the library scan asks of the platform. Any call may fail, and fails through fail()
// (core/failure.h). A read gives at most `limit` bytes from the start of the file or item, and
// reads no further.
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
