// Mapping a waveform file whole into memory: which files are mapped, that the bytes are the file's,
// that a load nobody wants any more stops between its steps, and that the mapping goes with its
// last holder.

#include "link_fixture.h"
#include "mapped_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Whether the process has the file at `path` mapped.
bool isMapped(const QString& path) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}
}  // namespace

class TestMappedFile final : public QObject {
  Q_OBJECT

 private slots:
  void init() {
#ifndef Q_OS_LINUX
    QSKIP("files are mapped into memory on Linux only");
#endif
    QVERIFY(_folder.isValid());
  }

  // Only what can be held whole and stays as it was is mapped; the rest is read by the caller.
  void mapsRegularFilesOnly_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("mapped");
    QTest::newRow("a file of several steps: mapped") << QStringLiteral("large") << true;
    QTest::newRow("one byte: mapped") << QStringLiteral("byte") << true;
    QTest::newRow("empty file: read instead") << QStringLiteral("empty") << false;
    QTest::newRow("named pipe: read instead") << QStringLiteral("fifo") << false;
    QTest::newRow("folder: read instead, and fails there") << QStringLiteral("folder") << false;
  }
  void mapsRegularFilesOnly() {
#ifdef Q_OS_LINUX
    QFETCH(QString, kind);
    QFETCH(bool, mapped);
    const QString path = _folder.filePath(kind);
    QByteArray bytes;
    if (kind == u"large")
      bytes = varied(70 << 20);  // three steps of bringing it in
    else if (kind == u"byte")
      bytes = "A";
    if (kind == u"fifo")
      QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    else if (kind == u"folder")
      QVERIFY(QDir().mkdir(path));
    else
      writeFile(path, bytes);
    int asked = 0;
    const std::optional<MappedFile> file = mapAt(path, [&asked] {
      ++asked;
      return true;
    });
    QCOMPARE(file.has_value(), mapped);
    if (!mapped)
      return;
    QVERIFY(file->bytes == bytes);
    QCOMPARE(asked, int((bytes.size() + (32 << 20) - 1) / (32 << 20)));
#endif
  }

  // A load nobody waits for stops at the next step, and maps nothing.
  void stopsOnceNoLongerWanted() {
#ifdef Q_OS_LINUX
    const QString path = _folder.filePath(QStringLiteral("unwanted.bin"));
    writeFile(path, varied(70 << 20));
    int asked = 0;
    const std::optional<MappedFile> file = mapAt(path, [&asked] { return ++asked < 2; });
    QVERIFY(!file);
    QCOMPARE(asked, 2);
    QVERIFY(!isMapped(path));
#endif
  }

  // Whether the mapped file is still as it was: a write in place or a growth shows, even one that
  // keeps the size; another file taking its name leaves the mapped one as it was.
  void tellsWhetherTheFileChanged_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("left alone") << QString() << true;
    QTest::newRow("one byte written over in place") << QStringLiteral("overwrite") << false;
    QTest::newRow("grown") << QStringLiteral("append") << false;
    QTest::newRow("cut short") << QStringLiteral("truncate") << false;
    QTest::newRow("another file renamed over its name") << QStringLiteral("rename") << true;
  }
  void tellsWhetherTheFileChanged() {
#ifdef Q_OS_LINUX
    QFETCH(QString, change);
    QFETCH(bool, unchanged);
    const QString path = _folder.filePath(QStringLiteral("watched.bin"));
    writeFile(path, varied(1 << 20));
    const std::optional<MappedFile> file = mapAt(path, [] { return true; });
    QVERIFY(file);
    // Past the granularity of the file system's clock, so that a write moves the time it shows.
    QTest::qWait(20);
    if (!change.isEmpty())
      QVERIFY(changeFile(path, change));
    QCOMPARE(file->mapping->unchanged(), unchanged);
#endif
  }

  // The mapping stays while a copy of its holder does, and is gone with the last one.
  void unmapsWithItsLastHolder() {
#ifdef Q_OS_LINUX
    const QString path = _folder.filePath(QStringLiteral("held.bin"));
    writeFile(path, varied(1 << 20));
    std::optional<MappedFile> file = mapAt(path, [] { return true; });
    QVERIFY(file);
    std::shared_ptr<const void> holder = file->mapping;
    file.reset();
    QVERIFY(isMapped(path));
    holder.reset();
    QVERIFY(!isMapped(path));
#endif
  }

 private:
#ifdef Q_OS_LINUX
  // Maps the file at `path` as the loader does, from a descriptor that is closed again at once:
  // the mapping outlives it. A pipe opens without waiting for a writer.
  static std::optional<MappedFile> mapAt(const QString& path, const std::function<bool()>& wanted) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (descriptor < 0)
      qFatal("cannot open the fixture %s", qPrintable(path));
    std::optional<MappedFile> file = mapWholeFile(descriptor, wanted);
    ::close(descriptor);
    return file;
  }
#endif

  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
      qFatal("cannot write the fixture %s", qPrintable(path));
  }

  QTemporaryDir _folder;
};

QTEST_GUILESS_MAIN(TestMappedFile)
#include "tst_mapped_file.moc"
