// Taps, Stop and the sender's checks against the stand-in generator: what is sent, what is
// dropped, and what the screen shows afterwards.
#include "home_fixture.h"

#include <QTest>

namespace {
// A library of three waveforms, the second with a negative variant, and a stop file, scanned;
// false when it could not be written or scanned.
[[nodiscard]] bool writeLibrary(HomeFixture& fixture) {
  // The length 6 is given because the bytes B, zero, B, CR, LF, B hold a zero: built from the bare
  // literal, the array would end after the first B. The files give a.bin position 0, b.bin 1 and
  // c.bin 2. The scan comes last in the chain, so it runs only once all the files are written.
  return fixture.write("a.bin", "AAAA") && fixture.write("b.bin", QByteArray("B\0B\r\nB", 6)) &&
         fixture.write("b.neg", "negative B") && fixture.write("c.bin", "") &&
         fixture.write("zero.bin", "stop") && fixture.start();
}
}  // namespace

// Each test builds its own HomeFixture, so connections, streams and the playing card start afresh
// in every data row, and the counts below can be compared with fixed numbers.
class PlaybackTest : public QObject {
  Q_OBJECT

 private slots:
  void tapSendsTheCardsFile_data() {
    QTest::addColumn<bool>("neg");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("waveform") << false << qint64(1) << QByteArray("B\0B\r\nB", 6);
    QTest::newRow("negative variant") << true << qint64(1) << QByteArray("negative B");
    // Position 0 is a.bin, which has no a.neg beside it, so AAAA is expected although the switch
    // is on.
    QTest::newRow("no negative variant sends the waveform")
        << true << qint64(0) << QByteArray("AAAA");
    // c.bin has no bytes, yet a send is still expected: one stream that is empty, not an empty
    // list of streams.
    QTest::newRow("empty waveform") << false << qint64(2) << QByteArray();
  }
  void tapSendsTheCardsFile() {
    QFETCH(bool, neg);
    QFETCH(qint64, position);
    HomeFixture fixture;
    QVERIFY(writeLibrary(fixture));
    if (neg)
      fixture.state.setNegativePolarity(true);
    // Counted after the polarity is set, because that switch causes a redraw of its own, which
    // would otherwise be taken for one of the tap's.
    const int redraws = fixture.redraws.count();

    fixture.state._onCardTapped(position);
    QVERIFY(fixture.state.busy());
    QCOMPARE(fixture.redraws.count(), redraws);  // the start of a send is not shown
    QVERIFY(fixture.waitIdle());

    // Polled, so the test does not depend on the generator having recorded the stream by the time
    // the sender is idle. The size is checked first because first() needs a non-empty list.
    QTRY_COMPARE(fixture.generator.streams().size(), 1);
    QTEST(fixture.generator.streams().first(), "sent");
    QCOMPARE(fixture.state.playingIndex(), position);
    QCOMPARE(fixture.redraws.count(), redraws + 1);
    // While a card plays, the list shrinks to that card. Its row is then 0 whatever was tapped,
    // but PositionRole still gives the place in the whole library: card 2 sits in row 0 and
    // reports 2.
    QCOMPARE(fixture.state.files()->rowCount(), 1);
    QCOMPARE(fixture.state.files()->index(0, 0).data(EntryListModel::PositionRole).toLongLong(),
             position);
    QVERIFY(fixture.state.stopButtonShown());
  }

  void stopSendsTheStopFileAndBringsTheListBack() {
    HomeFixture fixture;
    QVERIFY(writeLibrary(fixture));
    fixture.state._onCardTapped(0);
    QVERIFY(fixture.waitIdle());
    fixture.state.stop();
    QVERIFY(fixture.waitIdle());
    QTRY_COMPARE(fixture.generator.streams().size(), 2);
    QCOMPARE(fixture.generator.streams().last(), QByteArray("stop"));
    QCOMPARE(fixture.state.playingIndex(), qint64(-1));
    // The three waveforms are back; zero.bin is not among them.
    QCOMPARE(fixture.state.files()->rowCount(), 3);
    QVERIFY(!fixture.state.stopButtonShown());
  }

  void switchesFromOneWaveformToAnother() {
    HomeFixture fixture;
    QVERIFY(writeLibrary(fixture));
    fixture.state._onCardTapped(0);
    QVERIFY(fixture.waitIdle());
    fixture.state._onCardTapped(1);  // no stop file needed in between
    QVERIFY(fixture.waitIdle());
    QCOMPARE(fixture.state.playingIndex(), qint64(1));
    // One connection for each waveform; a stop sent in between would have made it three.
    QTRY_COMPARE(fixture.generator.connectionCount(), 2);
  }

  // Requests that the checks stop change nothing and open no connection.
  void dropsRequests_data() {
    QTest::addColumn<QString>("request");
    QTest::newRow("tap and Stop while a send is in progress") << "busy";
    QTest::newRow("tap on the playing card") << "playing";
    QTest::newRow("tap on the playing card after a polarity change") << "playing-neg";
    QTest::newRow("stop while nothing plays") << "stop-idle";
    QTest::newRow("stop without a stop file") << "stop-none";
  }
  void dropsRequests() {
    QFETCH(QString, request);
    HomeFixture fixture;
    if (request != "stop-none")
      QVERIFY(fixture.write("zero.bin", "stop"));
    QVERIFY(fixture.write("a.bin", "A"));
    QVERIFY(fixture.write("b.bin", "B"));
    QVERIFY(fixture.write("c.bin", "C"));
    QVERIFY(fixture.start());
    // Only "stop-idle" starts with nothing playing. "stop-none" plays a card first, so that the
    // absent stop file is the one reason left to drop the request.
    if (request.startsWith("playing") || request == "stop-none" || request == "busy") {
      fixture.state._onCardTapped(0);
      QVERIFY(fixture.waitIdle());
    }
    if (request == "playing-neg")
      fixture.state.setNegativePolarity(true);
    // Waits for the first tap's connection to be counted, so that a late one is not mistaken for a
    // connection opened by the dropped request.
    QTRY_COMPARE(fixture.generator.connectionCount(), fixture.state.playingIndex() >= 0 ? 1 : 0);
    const int connections = fixture.generator.connectionCount();
    const qint64 playing = fixture.state.playingIndex();
    const int redraws = fixture.redraws.count();

    // With the first card playing, the other checks would let a tap on another card and Stop
    // through; only the send in progress drops them.
    if (request == "busy") {
      fixture.state._onCardTapped(1);
      QVERIFY(fixture.state.busy());
      fixture.state._onCardTapped(2);  // dropped, not queued
      fixture.state.stop();
      QVERIFY(fixture.waitIdle());
      QTRY_COMPARE(fixture.generator.streams(), (QList<QByteArray>{"A", "B"}));
      QTest::qWait(100);  // room for a send that should not have started
      // One connection from the setup plus one for card 1, so 2 in all.
      QCOMPARE(fixture.generator.connectionCount(), connections + 1);
      QCOMPARE(fixture.generator.streams(), (QList<QByteArray>{"A", "B"}));
      QCOMPARE(fixture.state.playingIndex(), qint64(1));
      return;
    }
    if (request.startsWith("stop"))
      fixture.state.stop();
    else
      fixture.state._onCardTapped(0);
    QVERIFY(!fixture.state.busy());  // the checks run before anything waits
    QCOMPARE(fixture.generator.connectionCount(), connections);
    QCOMPARE(fixture.state.playingIndex(), playing);
    QCOMPARE(fixture.redraws.count(), redraws);
  }

  void aMissingFileChangesNothing() {
    HomeFixture fixture;
    QVERIFY(writeLibrary(fixture));
    // Removed after the scan, so the card is still listed and the failure comes only when the tap
    // reads the file.
    QVERIFY(QFile::remove(fixture.path("b.bin")));
    const int redraws = fixture.redraws.count();
    fixture.state._onCardTapped(1);
    QVERIFY(fixture.waitIdle());
    QTRY_COMPARE(fixture.generator.connectionCount(), 1);  // opened before the file is read
    QCOMPARE(fixture.state.playingIndex(), qint64(-1));
    QCOMPARE(fixture.redraws.count(), redraws);
    fixture.state._onCardTapped(0);  // the next tap is served
    QVERIFY(fixture.waitIdle());
    QCOMPARE(fixture.state.playingIndex(), qint64(0));
  }

  void anUnreachableGeneratorChangesNothing() {
    HomeFixture fixture(StandInGenerator::Behaviour::Refuse);
    QVERIFY(writeLibrary(fixture));
    const int redraws = fixture.redraws.count();
    fixture.state._onCardTapped(0);
    // The refused send must also end, or busy would stay set and block later taps.
    QVERIFY(fixture.waitIdle());
    QCOMPARE(fixture.state.playingIndex(), qint64(-1));
    QCOMPARE(fixture.redraws.count(), redraws);
    QVERIFY(!fixture.state.stopButtonShown());
  }

  void theStopButtonFollowsPlayingAndTab_data() {
    QTest::addColumn<bool>("playing");
    QTest::addColumn<qint64>("tab");
    QTest::addColumn<bool>("shown");
    QTest::newRow("playing on home") << true << qint64(0) << true;
    QTest::newRow("playing on settings") << true << qint64(1) << false;
    QTest::newRow("playing on another tab value") << true << qint64(2) << false;
    QTest::newRow("idle on home") << false << qint64(0) << false;
  }
  void theStopButtonFollowsPlayingAndTab() {
    QFETCH(bool, playing);
    QFETCH(qint64, tab);
    HomeFixture fixture;
    QVERIFY(writeLibrary(fixture));
    if (playing) {
      // Card 2 is the empty c.bin, which counts as playing like any other.
      fixture.state._onCardTapped(2);
      QVERIFY(fixture.waitIdle());
    }
    fixture.state._onBottomTapped(tab);
    QTEST(fixture.state.stopButtonShown(), "shown");
  }
};

QTEST_MAIN(PlaybackTest)
#include "tst_playback.moc"
