// The home screen state: what a start shows, its start actions, the navigation and when the screen
// is redrawn.
#include "home_fixture.h"
#include "library_scan.h"

#include <QMetaProperty>
#include <QTest>
#include <memory>
#include <utility>
#include <vector>

class HomeStateTest : public QObject {
  Q_OBJECT

 private slots:
  // A start, say one by systemd after the program ended while a waveform played, never claims that
  // one plays: the Files page lists the cards with none marked, no Stop, and a tap is served.
  void startsWithNothingPlaying() {
    HomeFixture fixture;
    QVERIFY(fixture.write("a.bin", "A"));
    QVERIFY(fixture.write("zero.bin", "0"));
    QVERIFY(fixture.start());
    QCOMPARE(fixture.state.files()->rowCount(), 1);
    QCOMPARE(fixture.state.tabIndex(), qint64(0));
    QCOMPARE(fixture.state.playingIndex(), qint64(-1));
    QCOMPARE(fixture.state.stopButtonShown(), false);
    QCOMPARE(fixture.state.busy(), false);

    fixture.state._onCardTapped(0);
    QVERIFY(fixture.waitIdle());
    QCOMPARE(fixture.state.playingIndex(), qint64(0));
  }

  // Each start action runs up to its first wait before the next starts; only the info lines are
  // there before the event loop turns, and they bring no redraw.
  void runsTheStartActions() {
    HomeFixture fixture;
    QVERIFY(fixture.write("a.bin"));
    QVERIFY(fixture.write("b.bin"));
    QVERIFY(fixture.write("zero.bin"));
    QDir().mkpath(QFileInfo(fixture.preferenceFile()).path());
    QFile preferences(fixture.preferenceFile());
    QVERIFY(preferences.open(QIODevice::WriteOnly));
    preferences.write(R"({"neg": true})");
    preferences.close();

    const QSignalSpy infoLinesShown(&fixture.state, &MyHomePageState::infoLinesChanged);
    fixture.state.runStartActions();
    QCOMPARE(fixture.state.infoLines(),
             (QStringList{"Version: 0.1-34-GBA13852", "Build: 2025-08-27 14:57:54"}));
    QVERIFY(fixture.state.entries().isEmpty());
    QCOMPARE(fixture.redraws.count(), 0);
    QCOMPARE(infoLinesShown.count(), 0);  // the lines show at the next redraw, whatever causes it

    QTRY_COMPARE(fixture.redraws.count(), 2);  // the stored polarity, and the end of the scan
    QCOMPARE(infoLinesShown.count(), 1);
    QCOMPARE(fixture.state.entries().size(), 2);
    QCOMPARE(fixture.state.files()->rowCount(), 2);
    QCOMPARE(fixture.state.stopFilePath(), fixture.path("zero.bin"));
    QCOMPARE(fixture.state.neg(), true);
  }

  void firstStartWithAnEmptyLibrary() {
    HomeFixture fixture;
    QVERIFY(fixture.start());
    QCOMPARE(fixture.redraws.count(), 1);
    QCOMPARE(fixture.state.files()->rowCount(), 0);
    QCOMPARE(fixture.state.neg(), false);
    QCOMPARE(fixture.state.infoLines().size(), 2);
    QCOMPARE(fixture.state.stopButtonShown(), false);
  }

  // A library read without a card says where it is and, while the server listens, the upload
  // page's addresses; those are read only while the note shows them.
  void saysWhereWaveformsGoWhenTheLibraryIsEmpty_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QStringList>("addresses");
    const QStringList page{"http://192.168.1.23:8080/"};
    QTest::newRow("no file") << QStringList{} << true << true << page;
    QTest::newRow("only the stop file") << QStringList{"zero.bin"} << true << true << page;
    QTest::newRow("side files without a waveform")
        << QStringList{"a.txt", "a.png", "a.neg", "A.BIN"} << true << true << page;
    QTest::newRow("the server not running") << QStringList{} << false << true << QStringList{};
    QTest::newRow("a waveform") << QStringList{"a.bin"} << true << false << QStringList{};
  }
  void saysWhereWaveformsGoWhenTheLibraryIsEmpty() {
    QFETCH(QStringList, files);
    QFETCH(bool, listening);
    QFETCH(bool, empty);
    QFETCH(QStringList, addresses);
    HomeFixture fixture;
    for (const QString& name : files)
      QVERIFY(fixture.write(name));
    // As the program's start has it: the server's bind is told before the scan has begun.
    fixture.state.setUploadServerListening(listening);
    fixture.state.runStartActions();
    QCOMPARE(fixture.state.libraryEmpty(), false);  // while it is read, the page says it starts
    QVERIFY(QTest::qWaitFor([&] { return fixture.state.findChildren<LibraryScan*>().isEmpty(); }));
    QCOMPARE(fixture.state.libraryEmpty(), empty);
    QCOMPARE(fixture.state.libraryFolder(),
             QDir::toNativeSeparators(fixture.root.filePath("Documents/.vemra.data")));
    QCOMPARE(fixture.state.uploadServerListening(), listening);
    QCOMPARE(fixture.state.uploadAddresses(), addresses);
    QCOMPARE(fixture.addressReads, int(!addresses.isEmpty()));
  }

  // While the note shows, the addresses follow the machine's: read again when the Files page comes
  // back and every few seconds, announced when they change; none while the server does not listen.
  void followsTheAddressesWhileTheNoteShows() {
    HomeFixture fixture;
    QVERIFY(fixture.start());
    QVERIFY(fixture.state.libraryEmpty());
    const QSignalSpy announced(&fixture.state, &MyHomePageState::uploadAddressesChanged);
    fixture.state.setUploadServerListening(true);
    QCOMPARE(fixture.state.uploadAddresses(), QStringList{"http://192.168.1.23:8080/"});
    QCOMPARE(announced.count(), 1);

    fixture.state._onBottomTapped(1);
    const int reads = fixture.addressReads;
    fixture.networkAddresses = {QHostAddress("127.0.0.1"), QHostAddress("10.1.2.3")};
    fixture.state._onBottomTapped(0);
    QCOMPARE(fixture.addressReads, reads + 1);
    QCOMPARE(fixture.state.uploadAddresses(), QStringList{"http://10.1.2.3:8080/"});
    QCOMPARE(announced.count(), 2);

    // A lease that comes while the note shows, with nothing else happening.
    const int redraws = fixture.redraws.count();
    fixture.networkAddresses << QHostAddress("192.168.7.9");
    const QStringList both{"http://10.1.2.3:8080/", "http://192.168.7.9:8080/"};
    QTRY_COMPARE_WITH_TIMEOUT(fixture.state.uploadAddresses(), both,
                              int(3 * MyHomePageState::addressRefreshInterval.count()));
    QCOMPARE(announced.count(), 3);
    QCOMPARE(fixture.redraws.count(), redraws + 1);

    fixture.state.setUploadServerListening(false);
    QCOMPARE(fixture.state.uploadAddresses(), QStringList{});
    QCOMPARE(announced.count(), 4);
  }

  // The Files page shows that the program is starting until the library is read, however the
  // scan ends; the end is announced once.
  void isScanningUntilTheScanEnds_data() {
    QTest::addColumn<bool>("documentsFolder");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("a library of two waveforms") << true << QStringList{"a.bin", "b.bin"};
    QTest::newRow("an empty library") << true << QStringList{};
    QTest::newRow("no documents folder") << false << QStringList{};
  }

  void isScanningUntilTheScanEnds() {
    QFETCH(bool, documentsFolder);
    QFETCH(QStringList, files);
    HomeFixture fixture;
    for (const QString& name : files)
      QVERIFY(fixture.write(name));
    const QString documents = fixture.root.filePath("Documents");
    MyHomeStateBuilder state(
        {std::make_unique<HostScanPlatform>(
             documentsFolder ? DocumentsDirectory::Lookup([documents] { return documents; })
                             : DocumentsDirectory::Lookup()),
         nullptr, fixedGeneratorEndpoint(), [] { return QList<QHostAddress>(); }, fixture.pools});
    const QSignalSpy scanningShown(&state, &MyHomePageState::scanningChanged);
    QCOMPARE(state.scanning(), true);
    state.refreshListFiles();
    QTRY_COMPARE(state.scanning(), false);
    QCOMPARE(scanningShown.count(), 1);
    QCOMPARE(state.entries().size(), files.size());
    QTRY_VERIFY(state.findChildren<LibraryScan*>().isEmpty());
    QCOMPARE(scanningShown.count(), 1);
  }

  // Every selection redraws, also of the destination already shown.
  void navigatesWithTheBottomBar() {
    HomeFixture fixture;
    for (const qint64 position : {qint64(1), qint64(1), qint64(0), qint64(0)}) {
      const int before = fixture.redraws.count();
      fixture.state._onBottomTapped(position);
      QCOMPARE(fixture.redraws.count(), before + 1);
      QCOMPARE(fixture.state.tabIndex(), position);
      QCOMPARE(fixture.state.body(), fixture.state.getBody(position));
    }
  }

  // Each change announces exactly the properties whose value it changed, at its one redraw; a
  // change that leaves the record as it was announces nothing.
  void announcesOnlyWhatChanged_data() {
    QTest::addColumn<QString>("before");  // what has happened already
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("announced");
    QTest::newRow("Home on the Files page") << ""
                                            << "home" << QStringList{};
    QTest::newRow("Settings") << ""
                              << "settings" << QStringList{"tabIndex", "body"};
    QTest::newRow("Settings again") << "settings"
                                    << "settings" << QStringList{};
    QTest::newRow("another tab value keeps the Files page") << ""
                                                            << "tab 2" << QStringList{"tabIndex"};
    QTest::newRow("polarity on") << ""
                                 << "polarity on" << QStringList{"neg"};
    QTest::newRow("polarity off while off") << ""
                                            << "polarity off" << QStringList{};
    QTest::newRow("polarity on while on") << "polarity on"
                                          << "polarity on" << QStringList{};
    QTest::newRow("a waveform plays") << ""
                                      << "tap" << QStringList{"playingIndex", "stopButtonShown"};
    QTest::newRow("Settings while playing")
        << "tap"
        << "settings" << QStringList{"tabIndex", "stopButtonShown", "body"};
    QTest::newRow("the server listens") << ""
                                        << "listening" << QStringList{"uploadServerListening"};
    QTest::newRow("the server listens, told again") << "listening"
                                                    << "listening" << QStringList{};
  }
  void announcesOnlyWhatChanged() {
    QFETCH(QString, before);
    QFETCH(QString, change);
    QFETCH(QStringList, announced);
    HomeFixture fixture;
    QVERIFY(fixture.write("a.bin", "A"));
    QVERIFY(fixture.start());
    // Makes one change; false when a tap's send did not end in time.
    const auto apply = [&](const QString& step) {
      if (step == "home")
        fixture.state._onBottomTapped(0);
      else if (step == "settings")
        fixture.state._onBottomTapped(1);
      else if (step == "tab 2")
        fixture.state._onBottomTapped(2);
      else if (step == "polarity on")
        fixture.state.setNegativePolarity(true);
      else if (step == "polarity off")
        fixture.state.setNegativePolarity(false);
      else if (step == "listening")
        fixture.state.setUploadServerListening(true);
      else if (step == "tap") {
        fixture.state._onCardTapped(0);
        return fixture.waitIdle();
      }
      return true;
    };
    QVERIFY(apply(before));

    const QMetaObject& meta = MyHomePageState::staticMetaObject;
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
      if (meta.property(i).hasNotifySignal())
        spies.emplace_back(
            meta.property(i).name(),
            std::make_unique<QSignalSpy>(&fixture.state, meta.property(i).notifySignal()));
    }
    const int redraws = fixture.redraws.count();

    QVERIFY(apply(change));
    QCOMPARE(fixture.redraws.count(), redraws + 1);
    QStringList heard;
    for (const auto& [name, spy] : spies) {
      QVERIFY2(spy->count() <= 1, qPrintable(name));
      if (spy->count() == 1)
        heard << name;
    }
    heard.sort();
    announced.sort();
    QCOMPARE(heard, announced);
  }

  // A second scan empties the list at once and fills it again: the rows follow the entries all
  // the way, so no card reads an entry that is gone.
  void aSecondRefreshKeepsTheRowsInLineWithTheEntries() {
    HomeFixture fixture;
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
      QVERIFY(fixture.write(name));
    QVERIFY(fixture.start());
    QCOMPARE(fixture.state.files()->rowCount(), 3);
    QVERIFY(QFile::remove(fixture.path("b.bin")));

    fixture.state.refreshListFiles();
    QCOMPARE(fixture.state.entries().size(), 0);
    QCOMPARE(fixture.state.files()->rowCount(), 0);
    QTRY_VERIFY(fixture.state.findChildren<LibraryScan*>().isEmpty());

    QStringList rows;
    for (int row = 0; row < fixture.state.files()->rowCount(); ++row)
      rows << fixture.state.files()->index(row, 0).data(EntryListModel::TitleRole).toString();
    QCOMPARE(rows, (QStringList{"a", "c"}));
    QCOMPARE(fixture.state.entries().size(), 2);
  }
};

QTEST_MAIN(HomeStateTest)
#include "tst_home_state.moc"
