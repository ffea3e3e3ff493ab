#include "library_scan.h"

#include "description.h"
#include "library_order.h"
#include "path_rules.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcLibrary, "vemradyne.library")

namespace {
constexpr char16_t waveformEnding[] = u".bin";
constexpr char16_t stopFileBaseName[] = u"zero";
const QString defaultThumbnail = QStringLiteral("assets/vemra.png");

void sortForLibrary(std::vector<ListedItem>& items) {
  std::vector<std::pair<QString, ListedItem>> keyed;
  keyed.reserve(items.size());
  for (ListedItem& item : items)
    keyed.emplace_back(libraryOrderKey(item.path), std::move(item));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < items.size(); ++i)
    items[i] = std::move(keyed[i].second);
}
}  // namespace

void LibraryScan::start(ScanPlatform& platform, Target target, QObject* parent) {
  auto* scan = new LibraryScan(platform, std::move(target), parent);
  scan->continueWith(&LibraryScan::findFolder);
}

LibraryScan::LibraryScan(ScanPlatform& platform, Target target, QObject* parent)
    : QObject(parent), _platform(platform), _target(std::move(target)) {}

void LibraryScan::continueWith(void (LibraryScan::*step)()) {
  QMetaObject::invokeMethod(
      this,
      [this, step] {
        try {
          (this->*step)();
        } catch (const std::exception& error) {
          // A failing item ends the scan; what was appended before it stays.
          qCDebug(lcLibrary) << "scan stopped:" << error.what();
          finish();
        }
      },
      Qt::QueuedConnection);
}

void LibraryScan::findFolder() {
  try {
    _folder = libraryFolderPath(_platform.documentsDirectory());
  } catch (const std::exception& error) {
    // Without a documents folder there is no library and nothing to redraw.
    qCDebug(lcLibrary) << "no documents folder:" << error.what();
    deleteLater();
    return;
  }
  continueWith(&LibraryScan::listFolder);
}

void LibraryScan::listFolder() {
  _items = _platform.listFolder(_folder);
  sortForLibrary(_items);
  continueWith(&LibraryScan::handleNextItem);
}

void LibraryScan::handleNextItem() {
  while (_next < _items.size()) {
    const ListedItem& item = _items[_next++];
    if (item.kind != ListedItem::Kind::File)
      continue;
    const PathParts parts = splitPath(item.path, hostPathStyle());
    if (parts.extension != QStringView(waveformEnding))
      continue;
    handleWaveform(parts);
    continueWith(&LibraryScan::handleNextItem);
    return;
  }
  finish();
}

void LibraryScan::handleWaveform(const PathParts& parts) {
  LibraryEntry entry;
  entry.binary = parts.withEnding(waveformEnding);

  const QString descriptionPath = parts.withEnding(u".txt");
  if (_platform.fileExists(descriptionPath)) {
    const QByteArray bytes = _platform.isEmbeddedHost() ? _platform.readAsset(descriptionPath)
                                                        : _platform.readFile(descriptionPath);
    Description description = parseDescription(bytes);
    entry.title = std::move(description.title);
    entry.content = std::move(description.content);
  } else {
    entry.title = parts.baseName;
    entry.content = QStringLiteral("...");
  }

  const QString thumbnailPath = parts.withEnding(u".png");
  entry.image = _platform.fileExists(thumbnailPath) ? thumbnailPath : defaultThumbnail;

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
