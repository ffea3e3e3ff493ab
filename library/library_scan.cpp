#include "library_scan.h"

#include "asset_store.h"
#include "description.h"
#include "later.h"
#include "library_order.h"
#include "path_rules.h"

#include <QLoggingCategory>
#include <algorithm>

// Diagnostics only, shown when asked for (QT_LOGGING_RULES="vemradyne.*=true").
Q_LOGGING_CATEGORY(lcLibrary, "vemradyne.library", QtWarningMsg)

namespace {
constexpr char16_t waveformEnding[] = u".bin";
constexpr char16_t stopFileBaseName[] = u"zero";

bool isWaveformFile(const ListedItem& item) {
  // The ending test first, as it is cheap on a large folder; the path rules decide.
  return item.kind == ListedItem::Kind::File && item.path.endsWith(QStringView(waveformEnding)) &&
         splitPath(item.path, hostPathStyle()).extension == QStringView(waveformEnding);
}

// Items listed per turn of the event loop: a thousand take about a millisecond or two, so even a
// folder of tens of thousands of files leaves the loop free between batches.
constexpr size_t listingBatch = 1000;
}  // namespace

LibraryScan* LibraryScan::start(ScanPlatform& platform, Target target, QObject* parent) {
  auto* scan = new LibraryScan(platform, std::move(target), parent);
  scan->continueWith(&LibraryScan::findFolder);
  return scan;
}

LibraryScan::LibraryScan(ScanPlatform& platform, Target target, QObject* parent)
    : QObject(parent), _platform(platform), _target(std::move(target)) {}

void LibraryScan::continueWith(void (LibraryScan::*step)()) {
  later(this, [this, step] {
    try {
      (this->*step)();
    } catch (const std::exception& error) {
      // A failing item ends the scan; what was appended before it stays.
      qCDebug(lcLibrary) << "scan stopped:" << error.what();
      finish();
    }
  });
}

void LibraryScan::findFolder() {
  try {
    _folder = libraryFolderPath(_platform.documentsDirectory(), FolderSeparators::Slashes);
  } catch (const std::exception& error) {
    // Without a documents folder there is no library and nothing to redraw.
    qCDebug(lcLibrary) << "no documents folder:" << error.what();
    deleteLater();
    return;
  }
  _target.setFolder(_folder);
  continueWith(&LibraryScan::openFolder);
}

void LibraryScan::openFolder() {
  _listing = _platform.openFolder(_folder);
  continueWith(&LibraryScan::readListing);
}

// Keeps only the waveform files, each with its order key: every other item would be skipped
// anyway, and dropping them here leaves a quarter of a folder with full side files to sort.
void LibraryScan::readListing() {
  std::vector<ListedItem> batch;
  const bool more = _listing->readSome(batch, listingBatch);
  for (ListedItem& item : batch)
    if (isWaveformFile(item))
      _waveforms.emplace_back(libraryOrderKey(item.path), std::move(item));
  if (more) {
    continueWith(&LibraryScan::readListing);
    return;
  }
  _listing.reset();
  // Sorting takes a turn of its own, so that the loop is not held for both.
  continueWith(&LibraryScan::sortWaveforms);
}

void LibraryScan::sortWaveforms() {
  std::stable_sort(_waveforms.begin(), _waveforms.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  continueWith(&LibraryScan::handleNextItem);
}

void LibraryScan::handleNextItem() {
  if (_next == _waveforms.size()) {
    finish();
    return;
  }
  handleWaveform(splitPath(_waveforms[_next++].second.path, hostPathStyle()));
  continueWith(&LibraryScan::handleNextItem);
}

void LibraryScan::handleWaveform(const PathParts& parts) {
  LibraryEntry entry;
  entry.binary = parts.withEnding(waveformEnding);

  const QString descriptionPath = parts.withEnding(u".txt");
  if (_platform.fileExists(descriptionPath)) {
    // Only the start that a card can show: a huge file costs this turn no more than a small one.
    const QByteArray bytes = _platform.isEmbeddedHost()
                                 ? _platform.readAsset(descriptionPath, descriptionBytesToRead)
                                 : _platform.readFile(descriptionPath, descriptionBytesToRead);
    Description description = parseDescription(bytes);
    entry.title = std::move(description.title);
    entry.content = std::move(description.content);
  } else {
    entry.title = parts.baseName;
    entry.content = QStringLiteral("...");
  }

  const QString thumbnailPath = parts.withEnding(u".png");
  entry.image = _platform.fileExists(thumbnailPath)
                    ? thumbnailPath
                    : QString::fromLatin1(AssetStore::defaultThumbnail);

  const QString negativePath = parts.withEnding(u".neg");
  entry.neg = _platform.fileExists(negativePath) ? negativePath : entry.binary;

  if (parts.baseName == QStringView(stopFileBaseName))
    _target.setStopFile(entry.binary);
  else
    _target.appendEntry(std::move(entry));
}

void LibraryScan::finish() {
  _target.finished();
  deleteLater();
}
