#pragma once

#include "library_entry.h"
#include "library_scan.h"
#include "scan_platform.h"

#include <QDir>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

// A documents folder of the test's own, read through the real file system, with failures that
// root's file system cannot be made to give (an existence test, a read) injected by path.
class ScanFixture final : public ScanPlatform {
 public:
  ScanFixture();

  // Writes a file of the library folder, creating folders on the way; false unless all of `bytes`
  // were written.
  [[nodiscard]] bool write(const QString& name, const QByteArray& bytes = {});
  [[nodiscard]] QString folder() const;
  [[nodiscard]] QString path(const QString& name) const { return folder() + u'/' + name; }

  bool documentsFail = false;
  bool embedded = false;
  QString failingPath;    // an existence test or read of this path throws
  QStringList assetKeys;  // keys the asset store was asked for
  QMap<QString, QByteArray> assets;
  int batchesListed = 0;  // batches of the listing handed to the scan so far

  [[nodiscard]] QString documentsDirectory() override;
  [[nodiscard]] std::unique_ptr<FolderListing> openFolder(const QString& folder) override;
  [[nodiscard]] bool fileExists(const QString& path) override;
  [[nodiscard]] QByteArray readFile(const QString& path, qsizetype limit) override;
  [[nodiscard]] bool isEmbeddedHost() override { return embedded; }
  [[nodiscard]] QByteArray readAsset(const QString& key, qsizetype limit) override;

  // What one scan delivered.
  struct Result {
    QString folder;
    QList<LibraryEntry> entries;
    std::optional<QString> stopFile;
    bool finished = false;
  };
  // Runs a scan to its end (or until the event loop is idle when it never finishes).
  [[nodiscard]] Result scan();

 private:
  void failAt(const QString& path) const;

  QTemporaryDir _documents;
  HostScanPlatform _host{[this] { return _documents.path(); }};
};

// An entry as a waveform without side files gives it.
[[nodiscard]] LibraryEntry bareEntry(const QString& folder, const QString& base);
