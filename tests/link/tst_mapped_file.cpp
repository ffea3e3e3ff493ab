// Mapping a waveform file whole into memory: which files are mapped, that the bytes are the file's,
// that a load nobody wants any more stops between its steps, and that the mapping goes with its
// last holder.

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
QByteArray varied(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i)
    bytes[i] = char((i * 7 + i / 256) & 0xff);
  return bytes;
}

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
    // Read and write for the pipe, so that opening it does not wait for a writer.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), (kind == u"fifo" ? O_RDWR : O_RDONLY));
    QVERIFY(descriptor >= 0);

    int asked = 0;
    std::optional<MappedFile> file = mapWholeFile(descriptor, [&asked] {
      ++asked;
      return true;
    });
    ::close(descriptor);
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
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    QVERIFY(descriptor >= 0);
    int asked = 0;
    const std::optional<MappedFile> file =
        mapWholeFile(descriptor, [&asked] { return ++asked < 2; });
    ::close(descriptor);
    QVERIFY(!file);
    QCOMPARE(asked, 2);
    QVERIFY(!isMapped(path));
#endif
  }

  // The mapping stays while a copy of its holder does, and is gone with the last one.
  void unmapsWithItsLastHolder() {
#ifdef Q_OS_LINUX
    const QString path = _folder.filePath(QStringLiteral("held.bin"));
    writeFile(path, varied(1 << 20));
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    QVERIFY(descriptor >= 0);
    std::optional<MappedFile> file = mapWholeFile(descriptor, [] { return true; });
    ::close(descriptor);
    QVERIFY(file);
    std::shared_ptr<const void> holder = file->mapping;
    file.reset();
    QVERIFY(isMapped(path));
    holder.reset();
    QVERIFY(!isMapped(path));
#endif
  }

 private:
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
      qFatal("cannot write the fixture %s", qPrintable(path));
  }

  QTemporaryDir _folder;
};

QTEST_GUILESS_MAIN(TestMappedFile)
#include "tst_mapped_file.moc"
