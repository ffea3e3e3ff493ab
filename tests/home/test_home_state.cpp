// The home screen state: its initial record, its start actions, the page choice, the navigation
// and when the screen is redrawn.
#include "home_fixture.h"
#include "test_registry.h"

#include <QTest>

class HomeStateTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithTheInitialRecord() {
    HomeFixture fixture;
    const MyHomePageState& state = fixture.state;
    QCOMPARE(state.busy(), false);
    QCOMPARE(state.playingIndex(), qint64(-1));
    QCOMPARE(state.stopFilePath(), QString());
    QCOMPARE(state.tabIndex(), qint64(0));
    QVERIFY(state.entries().isEmpty());
    QVERIFY(state.infoLines().isEmpty());
    QCOMPARE(state.neg(), false);
    QCOMPARE(state.stopButtonShown(), false);
  }

  // Each start action runs up to its first wait before the next starts; only the info lines are
  // there before the event loop turns, and they bring no redraw.
  void runsTheStartActions() {
    HomeFixture fixture;
    fixture.write("a.bin");
    fixture.write("b.bin");
    fixture.write("zero.bin");
    QDir().mkpath(QFileInfo(fixture.preferenceFile()).path());
    QFile preferences(fixture.preferenceFile());
    QVERIFY(preferences.open(QIODevice::WriteOnly));
    preferences.write(R"({"neg": true})");
    preferences.close();

    fixture.state.runStartActions();
    QCOMPARE(fixture.state.infoLines(),
             (QStringList{"Version: 0.1-34-GBA13852", "Build: 2025-08-27 14:57:54"}));
    QVERIFY(fixture.state.entries().isEmpty());
    QCOMPARE(fixture.redraws.count(), 0);

    QTRY_COMPARE(fixture.redraws.count(), 2);  // the stored polarity, and the end of the scan
    QCOMPARE(fixture.state.entries().size(), 2);
    QCOMPARE(fixture.state.files()->rowCount(), 2);
    QCOMPARE(fixture.state.stopFilePath(), fixture.path("zero.bin"));
    QCOMPARE(fixture.state.neg(), true);
  }

  void firstStartWithAnEmptyLibrary() {
    HomeFixture fixture;
    fixture.start();
    QCOMPARE(fixture.redraws.count(), 1);
    QCOMPARE(fixture.state.files()->rowCount(), 0);
    QCOMPARE(fixture.state.neg(), false);
    QCOMPARE(fixture.state.infoLines().size(), 2);
    QCOMPARE(fixture.state.stopButtonShown(), false);
  }

  void choosesThePage_data() {
    QTest::addColumn<qint64>("tabIndex");
    QTest::addColumn<QString>("page");
    QTest::newRow("home") << qint64(0) << "FilesPage.qml";
    QTest::newRow("settings") << qint64(1) << "SettingsPage.qml";
    QTest::newRow("any other value") << qint64(2) << "FilesPage.qml";
    QTest::newRow("negative") << qint64(-1) << "FilesPage.qml";
  }
  void choosesThePage() {
    QFETCH(qint64, tabIndex);
    QFETCH(QString, page);
    HomeFixture fixture;
    QVERIFY(fixture.state.getBody(tabIndex).toString().endsWith("/" + page));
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
};

REGISTER_TEST(HomeStateTest)
#include "test_home_state.moc"
