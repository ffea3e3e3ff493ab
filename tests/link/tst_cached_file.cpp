// Bringing a waveform file whole into the page cache: which files are sent from there, that all of
// a file's pages are there afterwards, that a load nobody wants any more stops between its steps,
// that a change of the file shows, and that the file stays open until its last holder goes.

#include "cached_file.h"
#include "link_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_LINUX
// Whether the process holds the file at `path` open.
bool isOpen(const QString& path) {
  const QDir descriptors(QStringLiteral("/proc/self/fd"));
  for (const QString& name :
       descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
    if (QFile::symLinkTarget(descriptors.filePath(name)) == path)
      return true;
  return false;
}

// How many of the file's pages are in the page cache, and how many it has.
std::pair<qint64, qint64> cachedPages(const QString& path) {
  const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  struct stat state {};
  if (descriptor < 0 || ::fstat(descriptor, &state) != 0)
    qFatal("cannot open %s", qPrintable(path));
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  const qint64 pages = (state.st_size + pageSize - 1) / pageSize;
  // Mapped only to ask the kernel; never touched.
  void* const address =
      ::mmap(nullptr, size_t(state.st_size), PROT_READ, MAP_SHARED, descriptor, 0);
  ::close(descriptor);
  if (address == MAP_FAILED)
    qFatal("cannot map %s", qPrintable(path));
  std::vector<unsigned char> resident(static_cast<size_t>(pages));
  const bool asked = ::mincore(address, size_t(state.st_size), resident.data()) == 0;
  ::munmap(address, size_t(state.st_size));
  if (!asked)
    qFatal("mincore failed on %s", qPrintable(path));
  const auto count = std::count_if(resident.begin(), resident.end(),
                                   [](unsigned char page) { return (page & 1) != 0; });
  return {qint64(count), pages};
}

// Asks the kernel to drop the file's clean pages from the page cache.
void evict(const QString& path) {
  const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  if (descriptor < 0 || ::fdatasync(descriptor) != 0 ||
      ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED) != 0)
    qFatal("cannot evict %s", qPrintable(path));
  ::close(descriptor);
}
#endif
}  // namespace

class TestCachedFile final : public QObject {
  Q_OBJECT

 private slots:
  void init() {
#ifndef Q_OS_LINUX
    QSKIP("files are sent from the page cache on Linux only");
#endif
    QVERIFY(_folder.isValid());
  }

  // Only what the system can send whole from the page cache is held; the rest is read by the
  // caller.
  void cachesRegularFilesOnly_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("cached");
    QTest::newRow("a file of several steps: cached") << QStringLiteral("large") << true;
    QTest::newRow("one byte: cached") << QStringLiteral("byte") << true;
    QTest::newRow("empty file: read instead") << QStringLiteral("empty") << false;
    QTest::newRow("named pipe: read instead") << QStringLiteral("fifo") << false;
    QTest::newRow("folder: read instead, and fails there") << QStringLiteral("folder") << false;
  }
  void cachesRegularFilesOnly() {
#ifdef Q_OS_LINUX
    QFETCH(QString, kind);
    QFETCH(bool, cached);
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
    const auto file = cacheAt(path, [&asked] {
      ++asked;
      return true;
    });
    QCOMPARE(bool(file), cached);
    if (!cached)
      return;
    QCOMPARE(file->size(), bytes.size());
    QCOMPARE(asked, int((bytes.size() + (32 << 20) - 1) / (32 << 20)));
#endif
  }

  // Every page of a file that was not in the page cache is there once it has been brought in, so
  // that sending it never waits for the disk.
  void bringsEveryPageIn() {
#ifdef Q_OS_LINUX
    const QString path = _folder.filePath(QStringLiteral("cold.bin"));
    writeFile(path, varied(40 << 20));
    evict(path);
    const auto [before, pages] = cachedPages(path);
    if (before == pages)
      QSKIP("this system keeps the file in the page cache when asked to drop it");
    const auto file = cacheAt(path, [] { return true; });
    QVERIFY(file);
    QCOMPARE(cachedPages(path).first, pages);
#endif
  }

  // A load nobody waits for stops at the next step, and holds nothing.
  void stopsOnceNoLongerWanted() {
#ifdef Q_OS_LINUX
    const QString path = _folder.filePath(QStringLiteral("unwanted.bin"));
    writeFile(path, varied(70 << 20));
    int asked = 0;
    const auto file = cacheAt(path, [&asked] { return ++asked < 2; });
    QVERIFY(!file);
    QCOMPARE(asked, 2);
    QVERIFY(!isOpen(path));
#endif
  }

  // Whether the cached file is still as it was: a write in place or a growth shows, even one that
  // keeps the size; another file taking its name leaves the cached one as it was.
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
    const auto file = cacheAt(path, [] { return true; });
    QVERIFY(file);
    // Past the granularity of the file system's clock, so that a write moves the time it shows.
    QTest::qWait(20);
    if (!change.isEmpty())
      QVERIFY(changeFile(path, change));
    QCOMPARE(file->unchanged(), unchanged);
#endif
  }

  // The file stays open while a copy of its holder does, and is closed with the last one.
  void closesWithItsLastHolder() {
#ifdef Q_OS_LINUX
    const QString path = _folder.filePath(QStringLiteral("held.bin"));
    writeFile(path, varied(1 << 20));
    std::shared_ptr<const CachedFile> file = cacheAt(path, [] { return true; });
    QVERIFY(file);
    std::shared_ptr<const CachedFile> holder = file;
    file.reset();
    QVERIFY(isOpen(path));
    holder.reset();
    QVERIFY(!isOpen(path));
#endif
  }

 private:
#ifdef Q_OS_LINUX
  // Brings the file at `path` in as the loader does, from a descriptor that is closed again at
  // once: the cached file holds one of its own. A pipe opens without waiting for a writer.
  static std::shared_ptr<const CachedFile> cacheAt(const QString& path,
                                                   const std::function<bool()>& wanted) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (descriptor < 0)
      qFatal("cannot open the fixture %s", qPrintable(path));
    auto file = cacheWholeFile(descriptor, wanted);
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

QTEST_GUILESS_MAIN(TestCachedFile)
#include "tst_cached_file.moc"
