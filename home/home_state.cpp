/*
 * Keeps the home screen's record and tells QML what changed in it. Changes to the shown fields run
 * through setState(), which updates the card filter and the upload addresses, then emits a signal
 * for each property that differs, then redrawn(). Scanning, preference access and sending finish
 * in later turns of the event loop and bring their results back through the same path.
 */
#include "home_state.h"

#include "failure.h"
#include "info_lines.h"
#include "later.h"
#include "library_scan.h"
#include "preference_store.h"
#include "upload_port.h"
#include "waveform_delivery.h"

#include <QDir>
#include <QLoggingCategory>
#include <exception>
#include <utility>

// Diagnostics only, shown when asked for (QT_LOGGING_RULES="vemradyne.*=true").
Q_LOGGING_CATEGORY(lcHome, "vemradyne.home", QtWarningMsg)

namespace {
// Loading and saving share this key; changing it leaves a polarity stored earlier unread.
const QString negKey = QStringLiteral("neg");

}  // namespace

MyHomePageState::MyHomePageState(HomeParts parts, QObject* parent)
    : QObject(parent), _parts(std::move(parts)) {
  _addressRefresh.setInterval(addressRefreshInterval);
  // A redraw only when they changed; the redraw takes them as it reads them again.
  connect(&_addressRefresh, &QTimer::timeout, this, [this] {
    if (readUploadAddresses() != _uploadAddresses)
      setState([] {});
  });
}

// The order matters: the addresses depend on the fields just changed, and they must be up to date
// before the comparison in announceChanges().
void MyHomePageState::setState(const std::function<void()>& change) {
  change();
  _files.setPlayingIndex(_playingIndex);
  followUploadAddresses();
  announceChanges();
  emit redrawn();
}

// While the server listens but the note is hidden, the old list is kept and only the timer stops.
// Each redraw with the note shown reads the addresses at once and starts the interval anew.
void MyHomePageState::followUploadAddresses() {
  if (!_uploadServerListening)
    _uploadAddresses.clear();
  if (!uploadAddressesShown()) {
    _addressRefresh.stop();
    return;
  }
  _uploadAddresses = readUploadAddresses();
  _addressRefresh.start();
}

QStringList MyHomePageState::readUploadAddresses() const {
  return uploadPageAddresses(_parts.networkAddresses(), uploadServerPort);
}

void MyHomePageState::announceChanges() {
  // The new values are stored before any signal goes out, so a slot that calls setState() is
  // compared with the current state. They must stand in the order of Shown's members.
  const Shown before = std::exchange(
      _announced, {_playingIndex, _tabIndex, _neg, _infoLines, stopButtonShown(), _scanning,
                   libraryEmpty(), _libraryFolder, _uploadServerListening, _uploadAddresses});
  if (before.playingIndex != _playingIndex)
    emit playingIndexChanged();
  if (before.tabIndex != _tabIndex)
    emit tabIndexChanged();
  if (before.neg != _neg)
    emit negChanged();
  if (before.infoLines != _infoLines)
    emit infoLinesChanged();
  if (before.stopButtonShown != stopButtonShown())
    emit stopButtonShownChanged();
  // Pages are compared by URL, not by tab: going from tab 0 to tab 2 keeps the Files page and
  // emits nothing here.
  if (getBody(before.tabIndex) != body())
    emit bodyChanged();
  if (before.scanning != _scanning)
    emit scanningChanged();
  if (before.libraryEmpty != libraryEmpty())
    emit libraryEmptyChanged();
  if (before.libraryFolder != _libraryFolder)
    emit libraryFolderChanged();
  if (before.uploadServerListening != _uploadServerListening)
    emit uploadServerListeningChanged();
  if (before.uploadAddresses != _uploadAddresses)
    emit uploadAddressesChanged();
}

QUrl MyHomePageState::getBody(qint64 tabIndex) const {
  return tabIndex == 1 ? getBodyInfos() : getBodyFiles();
}

void MyHomePageState::runStartActions() {
  refreshListFiles();
  loadPreference();
  loadInfoLines();
}

void MyHomePageState::refreshListFiles() {
  _entryModel.clear();
  _scanning = true;
  const LibraryScan* scan = LibraryScan::start(
      *_parts.library,
      {[this](const QString& folder) { _libraryFolder = QDir::toNativeSeparators(folder); },
       [this](LibraryEntry entry) { _entryModel.append(std::move(entry)); },
       [this](const QString& path) { _stopFilePath = path; },
       [this] { setState([this] { _scanning = false; }); }},
      this);
  // A scan without a documents folder ends without reporting its end: nothing is starting any
  // more all the same.
  connect(scan, &QObject::destroyed, this, [this] {
    // After a normal end the flag is already false, and no second redraw is made.
    if (_scanning)
      setState([this] { _scanning = false; });
  });
}

// The read waits for a later turn of the loop, and the exception is caught inside that step
// because none may leave it for Qt's event loop. With nothing stored, the polarity stays as it is.
void MyHomePageState::loadPreference() {
  later(this, [this] {
    try {
      if (const std::optional<bool> stored = preferences().readBool(negKey))
        setState([&] { _neg = *stored; });
    } catch (const std::exception& error) {
      qCDebug(lcHome) << "polarity not loaded:" << error.what();
    }
  });
}

PreferenceStore& MyHomePageState::preferences() const {
  if (!_parts.preferences)
    fail({FailureKind::Other, QStringLiteral("the platform has no preference store")});
  return *_parts.preferences;
}

// _neg is read when the step runs, not when it is queued: two quick changes in one turn both write
// the final value.
void MyHomePageState::savePreference() {
  later(this, [this] {
    try {
      preferences().writeBool(negKey, _neg);
    } catch (const std::exception& error) {
      qCDebug(lcHome) << "polarity not saved:" << error.what();
    }
  });
}

// Lines are appended without clearing, so a second run would list them twice.
void MyHomePageState::loadInfoLines() {
  _infoLines.append(QStringLiteral("Version: ") + QString::fromLatin1(versionText).toUpper());
  _infoLines.append(QStringLiteral("Build: ") + QString::fromLatin1(buildText));
}

void MyHomePageState::sendFile(const QString& path, qint64 index) {
  // Since -1 means nothing plays, a stop while nothing plays is dropped by the same test as a tap
  // on the playing card.
  if (_busy || index == _playingIndex || path.isEmpty())
    return;
  _busy = true;
  deliverWaveform(path, _parts.generator, _parts.pools.sending, this,
                  [this, index](const std::optional<Failure>& failure) {
                    // A failure leaves the playing index alone, and the busy flag is cleared
                    // either way so that a retry is possible. It is cleared after the redraw, so a
                    // send asked for by a slot during it is dropped.
                    if (!failure)
                      setState([&] { _playingIndex = index; });
                    _busy = false;
                  });
}

void MyHomePageState::_onBottomTapped(qint64 position) {
  setState([&] { _tabIndex = position; });
}

// Delivery sets the playing index to -1, which brings back all cards and hides the Stop button.
// Until the scan has reported the stop file, the path is empty and the call does nothing.
void MyHomePageState::stop() { sendFile(_stopFilePath, -1); }

// Through setState() the addresses follow at once: false clears them, and true reads them if the
// empty library's note is showing.
void MyHomePageState::setUploadServerListening(bool listening) {
  setState([&] { _uploadServerListening = listening; });
}

void MyHomePageState::setNegativePolarity(bool value) {
  setState([&] {
    _neg = value;
    // This only queues the write, so a failing store cannot interrupt the redraw.
    savePreference();
  });
}
