/*
 * Keeps a library folder in a temporary directory and answers a scan's requests from it, adding
 * failures and counts. File requests go on to the host platform unless an injected failure throws
 * first, while assets come from a map in memory. scan() hands the fixture to LibraryScan as its
 * platform, gathers what the callbacks deliver and sends posted events by hand until the scan ends
 * or its turns run out.
 */
#include "scan_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <stdexcept>

ScanFixture::ScanFixture() { QDir(_documents.path()).mkpath(QStringLiteral(".vemra.data")); }

bool ScanFixture::write(const QString& name, const QByteArray& bytes) {
  const QString target = path(name);
  QDir().mkpath(QFileInfo(target).path());
  QFile file(target);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString ScanFixture::folder() const { return _documents.path() + QStringLiteral("/.vemra.data"); }

QString ScanFixture::documentsDirectory() {
  if (documentsFail)
    throw std::runtime_error("documents lookup failed");
  return _documents.path();
}

namespace {
// The real listing, counting the batches it hands over.
class CountedListing final : public FolderListing {
 public:
  CountedListing(std::unique_ptr<FolderListing> listing, int& batches)
      : _listing(std::move(listing)), _batches(batches) {}
  bool readSome(std::vector<ListedItem>& items, size_t count) override {
    // Counted before the read, so a batch that throws counts too.
    ++_batches;
    return _listing->readSome(items, count);
  }

 private:
  std::unique_ptr<FolderListing> _listing;
  // Refers to the fixture's counter, so a listing must not outlive the fixture.
  int& _batches;
};
}  // namespace

std::unique_ptr<FolderListing> ScanFixture::openFolder(const QString& folder) {
  return std::make_unique<CountedListing>(_host.openFolder(folder), batchesListed);
}

void ScanFixture::failAt(const QString& path) const {
  if (path == failingPath)
    throw std::runtime_error("injected failure");
}

bool ScanFixture::fileExists(const QString& path) {
  failAt(path);
  return _host.fileExists(path);
}

QByteArray ScanFixture::readFile(const QString& path, qsizetype limit) {
  failAt(path);
  return _host.readFile(path, limit);
}

QByteArray ScanFixture::readAsset(const QString& key, qsizetype limit) {
  assetKeys.append(key);
  if (!assets.contains(key))
    throw std::runtime_error("no such asset");
  // first() must not be asked for more than there is: a limit of 10 on 4 bytes gives 4.
  return assets.value(key).first(qMin(limit, assets.value(key).size()));
}

ScanFixture::Result ScanFixture::scan() {
  Result result;
  QObject owner;
  LibraryScan::start(
      *this,
      {[&](const QString& folder) { result.folder = folder; },
       [&](LibraryEntry entry) { result.entries.append(std::move(entry)); },
       [&](const QString& path) { result.stopFile = path; }, [&] { result.finished = true; }},
      &owner);
  // A scan that ends without finishing (no documents folder) leaves nothing queued behind.
  for (int turns = 0; !result.finished && turns < 100000; ++turns) {
    if (owner.findChildren<LibraryScan*>().isEmpty())
      break;
    QCoreApplication::sendPostedEvents();
    // Without a running event loop, deleteLater() takes effect only when its event type is asked
    // for; otherwise a scan deleting itself would stay among the owner's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return result;
}

LibraryEntry bareEntry(const QString& folder, const QString& base) {
  const QString binary = folder + u'/' + base + QStringLiteral(".bin");
  return {base, QStringLiteral("..."), QStringLiteral("assets/vemra.png"), binary, binary};
}
