// The scan of the library folder over a real folder: what becomes an entry, in which order, with
// which side files, and where it stops when something fails.
#include "description.h"
#include "later.h"
#include "scan_fixture.h"

#include <QDirIterator>
#include <QFile>
#include <QOperatingSystemVersion>
#include <QTest>
#include <filesystem>

namespace {
// Windows makes a symbolic link only for a user with the right to, which Wine does not have.
bool linksMayBeRefused() {
  // On other systems a refused link makes the test fail instead of being skipped.
  return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
}

// A symbolic link, also on Windows (where QFile::link makes a shell shortcut, a plain file).
bool makeLink(const QString& target, const QString& link) {
  // With an error code the call reports a refusal instead of throwing. It does not look at the
  // target, so a link to a missing file can be made too.
  std::error_code error;
  std::filesystem::create_symlink(target.toStdU16String(), link.toStdU16String(), error);
  return !error;
}

using Files = QMap<QString, QByteArray>;

// Every file and folder below `folder` with its size and time of change, to show nothing changed.
QStringList snapshot(const QString& folder) {
  QStringList lines;
  // Hidden takes in names that begin with a full stop, and System takes in links to nothing;
  // without them a change to such an entry would go unseen.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    lines << info.filePath() + u' ' + QString::number(info.size()) + u' ' +
                 QString::number(info.lastModified().toMSecsSinceEpoch());
  }
  // The iterator gives its entries in no set order, so two snapshots can be compared only when
  // sorted.
  lines.sort();
  return lines;
}

// A waveform without a description has its base name as title, so in most tests the titles tell
// which files were listed, and in which order.
QStringList titles(const QList<LibraryEntry>& entries) {
  QStringList all;
  for (const LibraryEntry& entry : entries)
    all << entry.title;
  return all;
}
}  // namespace

// Each test builds its own fixture and so its own temporary folder. Most run a scan to its end
// with scan(); the last two start LibraryScan themselves, because they watch what happens between
// its turns.
class LibraryScanTest : public QObject {
  Q_OBJECT

 private slots:
  void listsWaveforms_data() {
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("no waveform files") << Files{{"a.txt", "A"}, {"b.png", ""}} << QStringList{};
    QTest::newRow("letter case ignored in order")
        << Files{{"gamma.bin", ""}, {"Beta.bin", ""}, {"alpha.bin", ""}}
        << QStringList{"alpha", "Beta", "gamma"};
    QTest::newRow("full stop sorts before digits and letters")
        << Files{{"ab.bin", ""}, {"a0.bin", ""}, {"a.bin", ""}, {"a-b.bin", ""}}
        << QStringList{"a-b", "a", "a0", "ab"};
    // Of these only a.b.bin counts: .bin is a name without an extension, two others differ in
    // letter case, and the last one ends in .txt.
    QTest::newRow("only exact .bin endings") << Files{{".bin", ""},
                                                      {"WAVE.BIN", ""},
                                                      {"wave.Bin", ""},
                                                      {"wave.bin.txt", ""},
                                                      {"a.b.bin", ""}}
                                             << QStringList{"a.b"};
    // The name is compared with its letter case: zero.bin gives no entry, while Zero.bin is listed
    // like any other waveform.
    QTest::newRow("stop file set aside, Zero is a waveform")
        << Files{{"zero.bin", ""}, {"zero.neg", ""}, {"Zero.bin", ""}} << QStringList{"Zero"};
    // Writing x.bin/inner.bin makes a folder named x.bin, which must be neither listed as a
    // waveform nor searched for inner.bin.
    QTest::newRow("sub-folders not searched")
        << Files{{"x.bin/inner.bin", ""}, {"sub/deep.bin", ""}, {"top.bin", ""}}
        << QStringList{"top"};
    QTest::newRow("side files without waveform ignored")
        << Files{{"lonely.txt", "Lonely"}, {"lonely.neg", ""}, {"w.bin", ""}} << QStringList{"w"};
    QTest::newRow("spaces and non-ascii names")
        << Files{{"Süße Welle.bin", ""}, {"正弦 波.bin", ""}}
        << QStringList{"Süße Welle", QString::fromUtf8("正弦 波")};
  }
  void listsWaveforms() {
    QFETCH(Files, files);
    ScanFixture fixture;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
      QVERIFY(fixture.write(it.key(), it.value()));
    const ScanFixture::Result result = fixture.scan();
    QVERIFY(result.finished);
    QTEST(titles(result.entries), "titles");
  }

  void fillsEntriesFromSideFiles() {
    ScanFixture fixture;
    QVERIFY(fixture.write("bare.bin"));
    QVERIFY(fixture.write("full.bin", "\x01\x02"));
    // The CRLF breaks arrive as line feeds, and the one after the last line stays in the content.
    QVERIFY(fixture.write("full.txt", "Full wave\r\nline one\r\nline two\r\n"));
    // The scan gives the picture's path without needing a valid picture behind it. The empty
    // full.neg likewise counts by being there.
    QVERIFY(fixture.write("full.png", "not really a picture"));
    QVERIFY(fixture.write("full.neg"));
    QVERIFY(fixture.write("bom.bin"));
    QVERIFY(fixture.write("bom.txt", "\xEF\xBB\xBFMarked"));
    const ScanFixture::Result result = fixture.scan();
    const QString f = fixture.folder();
    QCOMPARE(result.folder, f);
    // The entries come in library order: bare, bom, full. A description with only a title gives
    // empty content, while no description at all gives the "..." of bareEntry. Without a .neg file
    // the last field repeats the waveform's own path.
    const QList<LibraryEntry> expected{
        bareEntry(f, "bare"),
        {"Marked", "", "assets/vemra.png", f + "/bom.bin", f + "/bom.bin"},
        {"Full wave", "line one\nline two\n", f + "/full.png", f + "/full.bin", f + "/full.neg"},
    };
    QCOMPARE(result.entries, expected);
    QVERIFY(!result.stopFile);
  }

  // What a card gets from descriptions of every size: a file within the bound as it is, the start
  // of a longer one with the cut mark, however long the file (the rest is never read).
  void boundsDescriptions_data() {
    QTest::addColumn<QByteArray>("start");
    // Zero means that the file stays as it was written.
    QTest::addColumn<qint64>("size");  // the file's size: beyond `start`, a hole of zeros
    QTest::addColumn<QString>("content");
    const qsizetype n = descriptionLimit;
    const QString a(n, u'a');
    const QString mark(descriptionCutMark);
    QTest::newRow("within the bound")
        << QByteArray("T\nfirst\nsecond") << qint64(0) << "first\nsecond";
    QTest::newRow("exactly at the bound")
        << "T\n" + QByteArray(n - 2, 'a') << qint64(0) << a.left(n - 2);
    QTest::newRow("one byte over")
        << "T\n" + QByteArray(n - 1, 'a') << qint64(0) << a.left(n - 2) + mark;
    // The title line and the filler take n - 2 bytes, so two bytes of the first three-byte
    // character lie within the bound and one beyond. The whole character goes.
    QTest::newRow("multi-byte character across the bound")
        << "T\n" + QByteArray(n - 4, 'a') + "正弦" << qint64(0) << a.left(n - 4) + mark;
    // Of the 20000 breaks the first ends the title, which leaves 19999. No mark is expected, so
    // the row holds only while descriptionLimit is at least the file's 20001 bytes.
    QTest::newRow("many empty lines")
        << "T" + QByteArray(20000, '\n') << qint64(0) << QString(19999, u'\n');
    // The written start takes 6 bytes, so n - 6 zeros lie within the bound. They are valid UTF-8
    // and stay in the content as null characters before the mark. The size, 2147483648, is one
    // more than a signed 32-bit integer holds.
    QTest::newRow("huge, as the largest upload leaves it")
        << QByteArray("T\ntext") << qint64(2) * 1024 * 1024 * 1024
        << "text" + QString(n - 6, QChar(0)) + mark;
  }
  void boundsDescriptions() {
    QFETCH(QByteArray, start);
    QFETCH(qint64, size);
    ScanFixture fixture;
    QVERIFY(fixture.write("w.bin"));
    QVERIFY(fixture.write("w.txt", start));
    if (size > 0)
      QVERIFY(QFile::resize(fixture.path("w.txt"), size));
    const ScanFixture::Result result = fixture.scan();
    // A failed QCOMPARE leaves the test function, so the element accesses below are reached only
    // when there is an entry.
    QCOMPARE(result.entries.size(), 1);
    QCOMPARE(result.entries[0].title, "T");
    QTEST(result.entries[0].content, "content");
  }

  // A side file counts when a file is there, through a link too; a folder of its name, or a link
  // to nothing, is no side file.
  void sideFilesAreFilesOnly() {
    ScanFixture fixture;
    QVERIFY(fixture.write("w.bin"));
    QVERIFY(QDir(fixture.folder()).mkdir("w.png"));
    QVERIFY(fixture.write("elsewhere.neg"));
    const bool linked = makeLink(fixture.path("elsewhere.neg"), fixture.path("w.neg"));
    // The first link tells whether links can be made at all; after it a refusal is a failure.
    if (!linked && linksMayBeRefused())
      QSKIP("this Windows makes no symbolic links (it takes a right that Wine does not have)");
    QVERIFY(linked);
    QVERIFY(makeLink(fixture.path("nothing.txt"), fixture.path("w.txt")));
    const ScanFixture::Result result = fixture.scan();
    const QString f = fixture.folder();
    // The folder w.png leaves the default picture and the dead link w.txt leaves "...". For the
    // working link the entry names w.neg, the link's own path, and not elsewhere.neg.
    QCOMPARE(result.entries,
             QList<LibraryEntry>({{"w", "...", "assets/vemra.png", f + "/w.bin", f + "/w.neg"}}));
  }

  void recordsTheStopFile() {
    ScanFixture fixture;
    QVERIFY(fixture.write("zero.bin"));
    QVERIFY(fixture.write("zero.txt", "Stop"));
    const ScanFixture::Result result = fixture.scan();
    QVERIFY(result.entries.isEmpty());
    // The path reported is that of the waveform file itself, although a description lies beside
    // it.
    QCOMPARE(result.stopFile, fixture.path("zero.bin"));
  }

  void skipsFoldersAndLinksNamedAsWaveforms() {
    ScanFixture fixture;
    QVERIFY(fixture.write("real.bin"));
    QVERIFY(QDir(fixture.folder()).mkdir("x.bin"));
    // This link leads to a real waveform and still gives no entry. For the waveforms themselves a
    // link does not count, unlike for side files.
    const bool linked = makeLink(fixture.path("real.bin"), fixture.path("y.bin"));
    if (!linked && linksMayBeRefused())
      QSKIP("this Windows makes no symbolic links (it takes a right that Wine does not have)");
    QVERIFY(linked);
    QVERIFY(makeLink(fixture.path("missing.bin"), fixture.path("z.bin")));
    const ScanFixture::Result result = fixture.scan();
    QCOMPARE(titles(result.entries), QStringList{"real"});
  }

  // A failing item ends the scan there: what came before it stays and the screen is redrawn.
  void stopsAtAFailingItem_data() {
    QTest::addColumn<QString>("failingPath");
    QTest::addColumn<QByteArray>("bText");
    // An empty path injects nothing: this row fails through the bytes of b.txt, which end in the
    // middle of a character.
    QTest::newRow("description not utf-8") << "" << QByteArray("caf\xE9");
    // No b.png is written, so the failure comes from asking whether it exists.
    QTest::newRow("existence test fails") << "b.png" << QByteArray("B");
    // The fixture throws for both the existence test and the read of this path, so the row holds
    // whichever the scan does first.
    QTest::newRow("description unreadable") << "b.txt" << QByteArray("B");
  }
  void stopsAtAFailingItem() {
    QFETCH(QString, failingPath);
    QFETCH(QByteArray, bText);
    ScanFixture fixture;
    // c.bin shows that the scan ends at b instead of passing over it: an entry c after a would
    // mean that it went on.
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
      QVERIFY(fixture.write(name));
    QVERIFY(fixture.write("b.txt", bText));
    if (!failingPath.isEmpty())
      fixture.failingPath = fixture.path(failingPath);
    const ScanFixture::Result result = fixture.scan();
    QVERIFY(result.finished);
    QCOMPARE(titles(result.entries), QStringList{"a"});
  }

  void unreadableStopFileDescriptionStopsTheScan() {
    ScanFixture fixture;
    QVERIFY(fixture.write("a.bin"));
    QVERIFY(fixture.write("zero.bin"));
    QVERIFY(fixture.write("zero.txt", "\xFF"));
    QVERIFY(fixture.write("zz.bin"));
    const ScanFixture::Result result = fixture.scan();
    // In library order zero.bin comes after a and before zz, so a missing zz shows that the
    // failure ended the scan.
    QCOMPARE(titles(result.entries), QStringList{"a"});
    // The stop file is not reported when its description cannot be read, so the description has to
    // be read before the report.
    QVERIFY(!result.stopFile);
    QVERIFY(result.finished);
  }

  void missingOrUnlistableFolderGivesAnEmptyLibrary_data() {
    QTest::addColumn<bool>("folderIsAFile");
    QTest::newRow("missing") << false;
    QTest::newRow("a file in its place") << true;
  }
  void missingOrUnlistableFolderGivesAnEmptyLibrary() {
    QFETCH(bool, folderIsAFile);
    ScanFixture fixture;
    // The fixture's constructor made the folder, so it has to go first; a file can take its name
    // only then.
    QVERIFY(QDir(fixture.folder()).removeRecursively());
    if (folderIsAFile)
      QVERIFY(QFile(fixture.folder()).open(QIODevice::WriteOnly));
    const ScanFixture::Result result = fixture.scan();
    QVERIFY(result.finished);
    QVERIFY(result.entries.isEmpty());
    // The scan neither creates the missing folder nor replaces the file that stands in its place.
    QCOMPARE(QFileInfo(fixture.folder()).exists(), folderIsAFile);
  }

  void noDocumentsFolderEndsWithoutRedraw() {
    ScanFixture fixture;
    QVERIFY(fixture.write("a.bin"));
    fixture.documentsFail = true;
    const ScanFixture::Result result = fixture.scan();
    // The finished callback is never called here. scan() still returns, because it stops once its
    // owner has no LibraryScan left.
    QVERIFY(!result.finished);
    QVERIFY(result.folder.isEmpty());
    QVERIFY(result.entries.isEmpty());
  }

  void readsDescriptionsFromTheAssetStoreOnTheBoard() {
    ScanFixture fixture;
    fixture.embedded = true;
    QVERIFY(fixture.write("a.bin"));
    // The file has to be there, since the scan asks the store only for descriptions it finds in
    // the folder. Its text differs from the store's, so the title shows which of the two was read.
    QVERIFY(fixture.write("a.txt", "from the file"));
    QVERIFY(fixture.write("b.bin"));  // no description: the asset store is not asked
    fixture.assets.insert(fixture.path("a.txt"), "From the store\nyes");
    const ScanFixture::Result result = fixture.scan();
    // The key is the file's full path, and the store is asked for it just once.
    QCOMPARE(fixture.assetKeys, QStringList{fixture.path("a.txt")});
    QCOMPARE(titles(result.entries), (QStringList{"From the store", "b"}));
  }

  void neverWritesToTheLibrary() {
    ScanFixture fixture;
    QVERIFY(fixture.write("a.bin"));
    QVERIFY(fixture.write("a.txt", "A\nB"));
    QVERIFY(fixture.write("zero.bin"));
    QVERIFY(fixture.write("bad.bin"));
    QVERIFY(fixture.write("bad.txt", "\xFF"));
    QDir(fixture.folder()).mkdir("sub.bin");
    const QStringList before = snapshot(fixture.folder());
    // The scan reports its end even though the invalid bad.txt stops it early.
    QVERIFY(fixture.scan().finished);
    QCOMPARE(snapshot(fixture.folder()), before);
  }

  // Other work runs between the waveform files: a task that keeps re-posting itself sees the
  // entry list grow one entry at a time.
  void yieldsBetweenWaveforms() {
    ScanFixture fixture;
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"})
      QVERIFY(fixture.write(name));
    QList<LibraryEntry> entries;
    bool finished = false;
    QObject owner;
    LibraryScan::start(
        fixture,
        {[](const QString&) {}, [&](LibraryEntry entry) { entries.append(std::move(entry)); },
         [](const QString&) {}, [&] { finished = true; }},
        &owner);
    QList<qsizetype> seen;
    // A std::function, so that the task can name itself and queue itself again. It captures the
    // locals by reference and stops re-posting once the scan has finished.
    std::function<void()> watch = [&] {
      seen.append(entries.size());
      if (!finished)
        later(&owner, watch);
    };
    later(&owner, watch);
    QTRY_VERIFY(finished);
    // Every count from 0 to 4 must have been seen. Two entries delivered in one turn would leave
    // out a number: from 1 straight to 3, say, and 2 is missing.
    for (qsizetype count = 0; count <= 4; ++count)
      QVERIFY2(seen.contains(count), qPrintable(QString("never saw %1 entries").arg(count)));
  }

  // A large folder is listed over several turns, with other work between its batches, and is
  // still sorted as a whole: the waveform files come last in the folder's own order.
  void listsALargeFolderInBatches() {
    ScanFixture fixture;
    // The number is padded to four digits, so 7 gives side0007.txt and the 5000 names are all
    // different.
    for (int i = 0; i < 5000; ++i)
      QVERIFY(fixture.write(QString("side%1.txt").arg(i, 4, 10, QChar(u'0'))));
    for (const char* name : {"c.bin", "A.bin", "b.bin"})
      QVERIFY(fixture.write(name));
    bool finished = false;
    QList<LibraryEntry> entries;
    QObject owner;
    LibraryScan::start(
        fixture,
        {[](const QString&) {}, [&](LibraryEntry entry) { entries.append(std::move(entry)); },
         [](const QString&) {}, [&] { finished = true; }},
        &owner);
    QList<int> seen;
    std::function<void()> watch = [&] {
      // Noted before the check for the end, so the turn after the scan has finished still records
      // the final count.
      seen.append(fixture.batchesListed);
      if (!finished)
        later(&owner, watch);
    };
    later(&owner, watch);
    QTRY_VERIFY(finished);
    QVERIFY2(fixture.batchesListed > 2, "the listing came in one piece");
    // Each batch count must have been seen by a turn, so no two batches were read one directly
    // after the other.
    for (int batch = 1; batch <= fixture.batchesListed; ++batch)
      QVERIFY2(seen.contains(batch), qPrintable(QString("no turn after batch %1").arg(batch)));
    // A before b and c, in spite of the capital, shows the library order applied to the names of
    // all batches together.
    QCOMPARE(titles(entries), QStringList({"A", "b", "c"}));
  }
};

QTEST_GUILESS_MAIN(LibraryScanTest)
#include "tst_library_scan.moc"
