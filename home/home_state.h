#pragma once

#include "entry_list_model.h"
#include "generator_endpoint.h"
#include "library_entry.h"
#include "preference_store.h"
#include "scan_platform.h"
#include "upload_addresses.h"
#include "worker_pools.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>

// The record behind the home screen: everything its pages show and the sender needs. The program's
// start makes it with what it works with and hands it to the screen.
//
// The shown fields (playing index, tab index, polarity, and the page and Stop button that follow
// from them) change only inside setState(), which applies the change at once and has the whole
// screen drawn again from the record at the next frame; each of their properties announces its
// change at the redraw that shows it, and only when its value differs from what the screen last
// showed. Four fields change outside it: the busy flag (never shown), the stop file path (read
// only by the Stop button), the library folder (found by the scan, shown at the redraw of its end)
// and the info lines, appended at the start and shown at the next redraw, whatever causes it. The
// entry list is a model: the scan's rows show as they are inserted.
//
// How a failure travels here: the library's and the preference store's failures are exceptions,
// each caught once by the start action or save that met it, which leaves the record as it was;
// the sender only reports whether a waveform was delivered. None is shown to the operator.
// What the home screen works with. The program's start makes it and hands it in.
struct HomeParts {
  // Where the library is read from.
  std::unique_ptr<ScanPlatform> library;
  // Keeps the polarity; null: it is neither loaded nor kept.
  std::unique_ptr<PreferenceStore> preferences;
  // Where the sender delivers; the program always uses the generator's fixed address.
  GeneratorEndpoint generator;
  // The machine's network addresses, for the upload page's addresses on the empty Files page.
  NetworkAddressLookup networkAddresses;
  // The threads the cards' pictures are decoded on and the waveforms sent from.
  WorkerPools& pools;
};

class MyHomePageState : public QObject {
  Q_OBJECT
  QML_ANONYMOUS

  Q_PROPERTY(qint64 playingIndex READ playingIndex NOTIFY playingIndexChanged)
  Q_PROPERTY(qint64 tabIndex READ tabIndex NOTIFY tabIndexChanged)
  Q_PROPERTY(bool neg READ neg NOTIFY negChanged)
  Q_PROPERTY(QStringList infoLines READ infoLines NOTIFY infoLinesChanged)
  Q_PROPERTY(bool stopButtonShown READ stopButtonShown NOTIFY stopButtonShownChanged)
  Q_PROPERTY(QUrl body READ body NOTIFY bodyChanged)
  Q_PROPERTY(QAbstractItemModel* files READ files CONSTANT)
  // The library is still being read: the Files page says it is starting.
  Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
  // The thread pool the cards' pictures are decoded on.
  Q_PROPERTY(QObject* pictureDecoding READ pictureDecoding CONSTANT)
  // The library has been read and holds no card: the Files page says where waveforms go.
  Q_PROPERTY(bool libraryEmpty READ libraryEmpty NOTIFY libraryEmptyChanged)
  // Where the library folder is on this machine, with the system's own separators; "" until the
  // scan has found the documents folder.
  Q_PROPERTY(QString libraryFolder READ libraryFolder NOTIFY libraryFolderChanged)
  Q_PROPERTY(
      bool uploadServerListening READ uploadServerListening NOTIFY uploadServerListeningChanged)
  // The upload page's address on each of the machine's network addresses, none while the server
  // does not listen. Read only while the empty library's note shows them.
  Q_PROPERTY(QStringList uploadAddresses READ uploadAddresses NOTIFY uploadAddressesChanged)

 public:
  explicit MyHomePageState(HomeParts parts, QObject* parent = nullptr);

  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] qint64 playingIndex() const { return _playingIndex; }
  [[nodiscard]] const QString& stopFilePath() const { return _stopFilePath; }
  [[nodiscard]] qint64 tabIndex() const { return _tabIndex; }
  [[nodiscard]] const QList<LibraryEntry>& entries() const { return _entryModel.entries(); }
  [[nodiscard]] const QStringList& infoLines() const { return _infoLines; }
  [[nodiscard]] bool neg() const { return _neg; }
  [[nodiscard]] bool scanning() const { return _scanning; }
  [[nodiscard]] bool libraryEmpty() const { return !_scanning && entries().isEmpty(); }
  [[nodiscard]] const QString& libraryFolder() const { return _libraryFolder; }
  [[nodiscard]] bool uploadServerListening() const { return _uploadServerListening; }
  [[nodiscard]] const QStringList& uploadAddresses() const { return _uploadAddresses; }

  [[nodiscard]] bool stopButtonShown() const { return _playingIndex >= 0 && _tabIndex == 0; }
  [[nodiscard]] QUrl body() const { return getBody(_tabIndex); }
  [[nodiscard]] QAbstractItemModel* files() { return &_files; }
  [[nodiscard]] QObject* pictureDecoding() const { return &_parts.pools.decoding; }

  // The page shown for a tab index: the Settings page for 1, the Files page for any other value.
  [[nodiscard]] QUrl getBody(qint64 tabIndex) const;
  [[nodiscard]] virtual QUrl getBodyFiles() const = 0;
  [[nodiscard]] virtual QUrl getBodyInfos() const = 0;

  // The three start actions, in order, none waiting for the one before; run once, right after
  // the record is made.
  void runStartActions();
  void refreshListFiles();
  void loadPreference();
  void loadInfoLines();
  void savePreference();

  // Sends one waveform file to the generator and, once it is delivered, marks `index` as playing.
  // Dropped while a send is in progress, for the playing index, and for an empty path.
  Q_INVOKABLE void sendFile(const QString& path, qint64 index);
  Q_INVOKABLE void _onBottomTapped(qint64 position);
  Q_INVOKABLE void stop();
  Q_INVOKABLE void setNegativePolarity(bool value);
  // What the upload server's bind told: whether it listens.
  void setUploadServerListening(bool listening);

  // How often the upload addresses are read again while they are shown: an address that comes
  // later (the board's network is often up only after the program) shows without a restart.
  static constexpr std::chrono::milliseconds addressRefreshInterval{5000};

 signals:
  // A redraw request ran: the screen is drawn again from the record.
  void redrawn();
  void playingIndexChanged();
  void tabIndexChanged();
  void negChanged();
  void infoLinesChanged();
  void stopButtonShownChanged();
  void bodyChanged();
  void scanningChanged();
  void libraryEmptyChanged();
  void libraryFolderChanged();
  void uploadServerListeningChanged();
  void uploadAddressesChanged();

 protected:
  void setState(const std::function<void()>& change);

 private:
  // The record's shown fields as the screen last had them announced; the page follows from the
  // tab index.
  struct Shown {
    qint64 playingIndex = -1;
    qint64 tabIndex = 0;
    bool neg = false;
    QStringList infoLines;
    bool stopButtonShown = false;
    bool scanning = true;
    bool libraryEmpty = false;
    QString libraryFolder;
    bool uploadServerListening = false;
    QStringList uploadAddresses;
  };
  void announceChanges();
  // The Files page shows the empty library's note with the addresses of a listening server.
  [[nodiscard]] bool uploadAddressesShown() const {
    return _uploadServerListening && libraryEmpty() && _tabIndex != 1;
  }
  // Reads the upload addresses while they are shown, and again every interval while they stay
  // shown; drops them when the server does not listen.
  void followUploadAddresses();
  [[nodiscard]] QStringList readUploadAddresses() const;
  // The store the start handed in; fails through fail() when the platform had none.
  [[nodiscard]] PreferenceStore& preferences() const;

  bool _busy = false;
  qint64 _playingIndex = -1;
  QString _stopFilePath;
  qint64 _tabIndex = 0;
  QStringList _infoLines;
  bool _neg = false;
  // The start's scan begins right after the record is made, so the record starts with it.
  bool _scanning = true;
  QString _libraryFolder;
  // Not known to listen until the server's bind has told.
  bool _uploadServerListening = false;
  QStringList _uploadAddresses;
  QTimer _addressRefresh;

  EntryListModel _entryModel;
  PlayingFilterModel _files{&_entryModel};
  Shown _announced;
  HomeParts _parts;
};
