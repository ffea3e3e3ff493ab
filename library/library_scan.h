#pragma once

#include "library_entry.h"
#include "path_rules.h"
#include "scan_platform.h"

#include <QObject>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Reads the library folder once and turns its waveform files into entries: the listing a batch per
// turn of the event loop, then one waveform file per turn, so that taps and redraws go on during
// a long scan. The scan only reads.
//
// How a failure travels in the library: the platform's calls, the description reader and the
// asset store fail through fail(), and the scan catches the exception once, in the step that
// called: the scan ends there, the entries appended before stay, and the end is reported. A
// documents folder that cannot be had ends the scan without that report.
class LibraryScan final : public QObject {
  Q_OBJECT

 public:
  // Where the scan delivers what it finds, as it finds it.
  struct Target {
    // The library folder's path, once the documents folder is known, before anything in it.
    std::function<void(const QString&)> setFolder;
    std::function<void(LibraryEntry)> appendEntry;
    std::function<void(const QString&)> setStopFile;
    // The end of the scan, after a complete pass or a failure; never called when the documents
    // folder cannot be had.
    std::function<void()> finished;
  };

  // Starts a scan on the event loop and returns it; it deletes itself when it ends, however it
  // ends. The platform must outlive it.
  static LibraryScan* start(ScanPlatform& platform, Target target, QObject* parent);

 private:
  LibraryScan(ScanPlatform& platform, Target target, QObject* parent);

  void findFolder();
  void openFolder();
  void readListing();
  void sortWaveforms();
  void handleNextItem();
  void handleWaveform(const PathParts& parts);
  void finish();
  void continueWith(void (LibraryScan::*step)());

  ScanPlatform& _platform;
  Target _target;
  QString _folder;
  std::unique_ptr<FolderListing> _listing;
  // The folder's waveform files, each after its order key.
  std::vector<std::pair<QString, ListedItem>> _waveforms;
  size_t _next = 0;
};
