/*
 * Forwards each of the scan's questions to the file helpers, the asset store or the lookup given
 * at construction. No answer is kept here, so a repeated question is asked anew.
 */
#include "scan_platform.h"

#include "asset_store.h"
#include "define.h"
#include "documents_directory.h"

HostScanPlatform::HostScanPlatform(DocumentsDirectory::Lookup documents)
    : _documents(std::move(documents)) {}

QString HostScanPlatform::documentsDirectory() {
  return DocumentsDirectory::absolutePath(_documents);
}

std::unique_ptr<FolderListing> HostScanPlatform::openFolder(const QString& folder) {
  return listFolder(folder);
}

bool HostScanPlatform::fileExists(const QString& path) { return isFileAt(path); }

QByteArray HostScanPlatform::readFile(const QString& path, qsizetype limit) {
  return readFileStart(path, limit);
}

// Without the leading "::" the name would find this member, which would call itself endlessly.
bool HostScanPlatform::isEmbeddedHost() { return ::isEmbeddedHost(); }

QByteArray HostScanPlatform::readAsset(const QString& key, qsizetype limit) {
  return AssetStore::readStart(key, limit);
}
