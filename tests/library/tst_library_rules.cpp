// The library's pure rules: path splitting on both hosts, the folder path, the listing order and
// the reading of description files.
#include "description.h"
#include "library_order.h"
#include "path_rules.h"

#include <QTest>
#include <algorithm>

// Test columns carry their values as QVariant, which needs these types known to the meta-type
// system. The macro has to stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(PathStyle)
Q_DECLARE_METATYPE(FolderSeparators)

namespace {
// One byte for each character, so the same count measures the file's bytes and the expected text
// below.
QByteArray filler(qsizetype count) { return QByteArray(count, 'a'); }
// What the scan reads of a file holding `bytes`.
QByteArray asRead(const QByteArray& bytes) {
  // The parser sees only these bytes, so descriptionBytesToRead has to be greater than
  // descriptionLimit: cut at the limit itself, a file one byte over would look the same as one
  // that just fits.
  return bytes.first(qMin(bytes.size(), descriptionBytesToRead));
}
const QString cutMark(descriptionCutMark);
}  // namespace

// The rules take the path style and the separators as arguments instead of asking the host, so the
// Windows rows run on a POSIX machine and the other way round. No test here touches a file.
class LibraryRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void splitsPaths_data() {
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("extension");
    const auto posix = PathStyle::Posix;
    const auto windows = PathStyle::Windows;
    QTest::newRow("plain waveform") << posix << "/d/.vemra.data/wave.bin"
                                    << "/d/.vemra.data"
                                    << "wave"
                                    << ".bin";
    // Only the last full stop starts the extension: a.b.bin gives the base name a.b.
    QTest::newRow("inner full stop") << posix << "/d/a.b.bin"
                                     << "/d"
                                     << "a.b"
                                     << ".bin";
    // A name that begins with its only full stop is all base name. This agrees with the scan,
    // which makes no entry of a file called .bin.
    QTest::newRow("leading full stop is no extension") << posix << "/d/.bin"
                                                       << "/d"
                                                       << ".bin"
                                                       << "";
    // The extension keeps its letter case, so a comparison with .bin can tell WAVE.BIN apart.
    QTest::newRow("upper case kept") << posix << "/d/WAVE.BIN"
                                     << "/d"
                                     << "WAVE"
                                     << ".BIN";
    QTest::newRow("last ending counts") << posix << "/d/wave.bin.txt"
                                        << "/d"
                                        << "wave.bin"
                                        << ".txt";
    QTest::newRow("no extension") << posix << "/d/README"
                                  << "/d"
                                  << "README"
                                  << "";
    // The separator at the end is dropped before the split; otherwise the file name would be empty
    // and the folder /d/e.
    QTest::newRow("trailing separator") << posix << "/d/e/"
                                        << "/d"
                                        << "e"
                                        << "";
    QTest::newRow("doubled separators") << posix << "/d//wave.bin"
                                        << "/d"
                                        << "wave"
                                        << ".bin";
    // The root folder keeps its separator, since stripping it from /wave.bin would leave an empty
    // folder.
    QTest::newRow("root stays") << posix << "/wave.bin"
                                << "/"
                                << "wave"
                                << ".bin";
    QTest::newRow("backslash is a letter on posix") << posix << "/d/a\\b.bin"
                                                    << "/d"
                                                    << "a\\b"
                                                    << ".bin";
    QTest::newRow("spaces and letters") << posix << "/d/Süße Welle.bin"
                                        << "/d"
                                        << "Süße Welle"
                                        << ".bin";
    QTest::newRow("windows backslashes") << windows << "C:\\Users\\u\\wave.bin"
                                         << "C:\\Users\\u"
                                         << "wave"
                                         << ".bin";
    // Either separator splits a Windows path. Here the last one is the backslash, and the slashes
    // inside the folder stay as they were.
    QTest::newRow("windows mixed") << windows << "C:/Users/u/.vemra.data\\a.b.bin"
                                   << "C:/Users/u/.vemra.data"
                                   << "a.b"
                                   << ".bin";
    // The backslash after the drive stays, because C: without it means the current directory of
    // that drive, not its root.
    QTest::newRow("windows drive root") << windows << "C:\\wave.bin"
                                        << "C:\\"
                                        << "wave"
                                        << ".bin";
    QTest::newRow("windows leading dot") << windows << "C:\\d\\.bin"
                                         << "C:\\d"
                                         << ".bin"
                                         << "";
  }
  void splitsPaths() {
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    const PathParts parts = splitPath(path, style);
    QTEST(parts.folder, "folder");
    QTEST(parts.baseName, "baseName");
    QTEST(parts.extension, "extension");
    // Whatever the split, the two parts put together give the file name again, so no character of
    // it is lost, the full stop included.
    QCOMPARE(parts.fileName, parts.baseName + parts.extension);
  }

  void buildsSideFilePaths() {
    QCOMPARE(splitPath(u"/d/a.b.bin", PathStyle::Posix).withEnding(u".txt"),
             QStringLiteral("/d/a.b.txt"));
    // The folder keeps its backslashes and the name is joined to it with a slash, which Windows
    // accepts as well: C:\d and w.neg become C:\d/w.neg.
    QCOMPARE(splitPath(u"C:\\d\\w.bin", PathStyle::Windows).withEnding(u".neg"),
             QStringLiteral("C:\\d/w.neg"));
  }

  // The scan's paths use "/" on every host; the upload handler keeps the documents directory as
  // the platform gave it.
  void buildsTheLibraryFolder_data() {
    QTest::addColumn<QString>("documents");
    QTest::addColumn<FolderSeparators>("separators");
    QTest::addColumn<QString>("folder");
    QTest::newRow("posix, scan") << "/home/op/Documents" << FolderSeparators::Slashes
                                 << "/home/op/Documents/.vemra.data";
    QTest::newRow("posix, upload")
        << "/home/op/Documents" << FolderSeparators::AsGiven << "/home/op/Documents/.vemra.data";
    QTest::newRow("windows, scan") << "C:\\Users\\user\\Documents" << FolderSeparators::Slashes
                                   << "C:/Users/user/Documents/.vemra.data";
    // Only the part added to the documents directory brings a slash here; the same directory in
    // the scan's row above has its backslashes turned as well.
    QTest::newRow("windows, upload: mixed separators")
        << "C:\\Users\\user\\Documents" << FolderSeparators::AsGiven
        << "C:\\Users\\user\\Documents/.vemra.data";
    QTest::newRow("a posix name holding a backslash, scan")
        << "/home/a\\b" << FolderSeparators::Slashes << "/home/a/b/.vemra.data";
    QTest::newRow("a posix name holding a backslash, upload")
        << "/home/a\\b" << FolderSeparators::AsGiven << "/home/a\\b/.vemra.data";
  }
  void buildsTheLibraryFolder() {
    QFETCH(QString, documents);
    QFETCH(FolderSeparators, separators);
    QTEST(libraryFolderPath(documents, separators), "folder");
  }

  void ordersPaths_data() {
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("ordered");
    // By plain character codes the capital B would come before the small a and put Beta first.
    QTest::newRow("letter case ignored")
        << QStringList{"/d/gamma.bin", "/d/Beta.bin", "/d/alpha.bin"}
        << QStringList{"/d/alpha.bin", "/d/Beta.bin", "/d/gamma.bin"};
    QTest::newRow("full stop before digits and letters")
        << QStringList{"/d/ab.bin", "/d/a0.bin", "/d/a.bin"}
        << QStringList{"/d/a.bin", "/d/a0.bin", "/d/ab.bin"};
    // Whole paths are compared, ending included. After the common "a" the hyphen (0x2D) meets the
    // full stop (0x2E), so a-b.bin comes before a.bin, although the base name a is the shorter
    // one.
    QTest::newRow("hyphen before full stop")
        << QStringList{"/d/a.bin", "/d/a-b.bin"} << QStringList{"/d/a-b.bin", "/d/a.bin"};
    // Shows that case is folded to lower and not to upper: the underscore (0x5F) lies before b
    // (0x62) but after B (0x42).
    QTest::newRow("digits and underscore before letters")
        << QStringList{"/d/b", "/d/_", "/d/9"} << QStringList{"/d/9", "/d/_", "/d/b"};
    QTest::newRow("prefix first") << QStringList{"/d/wave.bin.txt", "/d/wave.bin"}
                                  << QStringList{"/d/wave.bin", "/d/wave.bin.txt"};
    // The order follows character codes, not an alphabet: z (U+007A), ä (U+00E4), ö (U+00F6). Left
    // as a capital, Ö (U+00D6) would come before ä.
    QTest::newRow("non-ascii letters lower-cased") << QStringList{"/d/Ölwelle", "/d/z", "/d/äpfel"}
                                                   << QStringList{"/d/z", "/d/äpfel", "/d/Ölwelle"};
  }
  void ordersPaths() {
    QFETCH(QStringList, given);
    std::stable_sort(given.begin(), given.end(), libraryOrderLess);
    QTEST(given, "ordered");
  }

  void readsDescriptions_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::newRow("title and lines") << QByteArray("Sine\nfirst\nsecond") << "Sine"
                                     << "first\nsecond";
    QTest::newRow("no line break") << QByteArray("Only a title") << "Only a title"
                                   << "";
    QTest::newRow("empty file") << QByteArray() << ""
                                << "";
    QTest::newRow("crlf as lf") << QByteArray("Sine\r\nfirst\r\nsecond") << "Sine"
                                << "first\nsecond";
    // Only a carriage return directly before a line feed belongs to a line break; alone it is a
    // character of the title.
    QTest::newRow("lone cr stays") << QByteArray("Si\rne\nx") << "Si\rne"
                                   << "x";
    QTest::newRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBFTitle\nbody") << "Title"
                                             << "body";
    // Just the first line break is taken out, as the one that ends the title. Later ones belong to
    // the content, even at its end.
    QTest::newRow("trailing break after content") << QByteArray("T\nline\n") << "T"
                                                  << "line\n";
    QTest::newRow("single line with break") << QByteArray("T\n") << "T"
                                            << "";
    QTest::newRow("empty title line") << QByteArray("\nbody") << ""
                                      << "body";
    QTest::newRow("chinese text") << QByteArray("正弦波\n一千赫") << QString::fromUtf8("正弦波")
                                  << QString::fromUtf8("一千赫");
  }
  void readsDescriptions() {
    QFETCH(QByteArray, bytes);
    const Description description = parseDescription(bytes);
    QTEST(description.title, "title");
    QTEST(description.content, "content");
  }

  // A file that goes on beyond the bound: its text ends at the last whole character within it,
  // and the content with the cut mark.
  void cutsAtTheBound_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    // The bound counts bytes of the whole file, so the title and its break use it up too. In "T\n"
    // they take 2, which leaves n - 2 for the content.
    const qsizetype n = descriptionLimit;
    const QString a(filler(n));
    // 2 + (n - 2) is n bytes, which still fits and gets no mark; the next row has n + 1 and loses
    // its last byte to the mark.
    QTest::newRow("exactly at the bound: whole") << "T\n" + filler(n - 2) << "T" << a.left(n - 2);
    QTest::newRow("one byte over") << "T\n" + filler(n - 1) << "T" << a.left(n - 2) + cutMark;
    QTest::newRow("far over") << "T\n" + filler(3 * n) << "T" << a.left(n - 2) + cutMark;
    // 2 + (n - 3) puts the character's first byte at byte n and its second beyond the bound. The
    // half character is dropped, so the content ends at n - 3.
    QTest::newRow("two-byte character cut after one") << "T\n" + filler(n - 3) + "\xC3\xA9"
                                                      << "T" << a.left(n - 3) + cutMark;
    QTest::newRow("three-byte character cut after one") << "T\n" + filler(n - 3) + "波"
                                                        << "T" << a.left(n - 3) + cutMark;
    // One filler byte fewer than above, so two of the three bytes lie within the bound and both
    // have to go.
    QTest::newRow("three-byte character cut after two") << "T\n" + filler(n - 4) + "波"
                                                        << "T" << a.left(n - 4) + cutMark;
    QTest::newRow("four-byte character cut after three")
        << "T\n" + filler(n - 5) + "\xF0\x9F\x98\x80"
        << "T" << a.left(n - 5) + cutMark;
    // The filler ends at byte n - 3 and the character fills the last three, so it is kept whole;
    // only the x lies beyond.
    QTest::newRow("whole character ending at the bound")
        << "T\n" + filler(n - 5) + "波x"
        << "T" << a.left(n - 5) + QString::fromUtf8("波") + cutMark;
    // The carriage return is byte n and its line feed is cut off. It is dropped, or it would stay
    // in the content as a lone one.
    QTest::newRow("cr of a line break at the bound") << "T\n" + filler(n - 3) + "\r\nmore"
                                                     << "T" << a.left(n - 3) + cutMark;
    // Here the line feed itself is byte n, so the break is complete and stays before the mark.
    QTest::newRow("line break at the bound") << "T\n" + filler(n - 3) + "\nmore"
                                             << "T" << a.left(n - 3) + "\n" + cutMark;
    // No line break lies within the bound, so the title takes all n bytes and the content is the
    // mark alone.
    QTest::newRow("bound within the title's line") << filler(n + 1) << a << cutMark;
    // After the T the bound leaves n - 1 breaks. The first ends the title and the other n - 2 are
    // content.
    QTest::newRow("many empty lines")
        << "T" + QByteArray(2 * n, '\n') << "T" << QString(n - 2, u'\n') + cutMark;
  }
  void cutsAtTheBound() {
    QFETCH(QByteArray, file);
    const Description description = parseDescription(asRead(file));
    QTEST(description.title, "title");
    QTEST(description.content, "content");
  }

  void rejectsInvalidUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    // In UTF-8 0xE9 leads a three-byte character, and the line feed after it cannot continue one.
    QTest::newRow("latin-1 byte") << QByteArray("caf\xE9\n");
    // A character cut short by the end of the file is an error. The allowance for a half character
    // holds only where the bound made the cut.
    QTest::newRow("cut sequence") << QByteArray("ab\xE6\xAD");
    // A slash written in two bytes, which UTF-8 forbids: a character must take its shortest form.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
    // Only a character that the bound cut is let through: bytes that lead none still count.
    QTest::newRow("invalid byte before the bound")
        << asRead("T\n" + filler(descriptionLimit - 3) + "\xFFmore");
    // 2 + (n - 3) puts 0xC0 at byte n, where it looks like the lead of a character that the bound
    // cut. No valid character starts with it, so it is still rejected.
    QTest::newRow("overlong lead before the bound")
        << asRead("T\n" + filler(descriptionLimit - 3) + "\xC0\xAF");
  }
  void rejectsInvalidUtf8() {
    QFETCH(QByteArray, bytes);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, parseDescription(bytes));
  }
};

QTEST_GUILESS_MAIN(LibraryRulesTest)
#include "tst_library_rules.moc"
