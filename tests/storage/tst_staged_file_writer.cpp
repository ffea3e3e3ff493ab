// A staged file written on the upload writer thread: the bytes keep their order across blocks,
// the target changes only at a commit that has finished, a full queue holds the loop back until
// the wake-up, an abandoned file leaves nothing behind, and a failure met by the writer reaches
// the loop.
#include "failure.h"
#include "held_writer.h"
#include "staged_file_writer.h"
#include "worker_pools.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>

namespace {
const QByteArray earlier("earlier");

// Bytes that differ with their position, so that a block out of order or twice shows.
QByteArray pattern(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i)
    bytes[i] = char((i * 7 + i / 4099) & 0xff);
  return bytes;
}

// A library folder holding an earlier file of the target's name.
struct Folder {
  Folder() {
    QFile file(target());
    file.open(QIODevice::WriteOnly);
    file.write(earlier);
  }
  [[nodiscard]] QString target() const { return dir.path() + "/wave.bin"; }
  [[nodiscard]] QByteArray targetBytes() const {
    QFile file(target());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  [[nodiscard]] QStringList entries() const {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  QTemporaryDir dir;
};

// Writes the bytes in pieces of uneven sizes, as reads from a socket come.
void writeInPieces(StagedFileWriter& file, QByteArrayView bytes) {
  for (qsizetype at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 % 300'007 + 1)
    file.write(bytes.sliced(at, std::min(piece, bytes.size() - at)));
}

// The message of the failure that the step fails with; nothing when it does not fail.
std::optional<QString> failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const FailureError& error) {
    return error.failure().message;
  }
  return std::nullopt;
}
}  // namespace

class StagedFileWriterTest : public QObject {
  Q_OBJECT
 private slots:
  void bytesKeepTheirOrderAndTheTargetChangesAtTheCommit_data();
  void bytesKeepTheirOrderAndTheTargetChangesAtTheCommit();
  void fullQueueHoldsTheLoopUntilTheWakeUp();
  void abandonedFileLeavesTheEarlierOne();
  void failureOnTheWriterReachesTheLoop();
  void leftoversGoButNotTheFilesUnderWay();

 private:
  WorkerPools _pools;
};

void StagedFileWriterTest::bytesKeepTheirOrderAndTheTargetChangesAtTheCommit_data() {
  QTest::addColumn<qsizetype>("size");
  QTest::newRow("empty") << qsizetype(0);
  QTest::newRow("one short block") << qsizetype(1000);
  QTest::newRow("just one block") << StagedFileWriter::blockBytes;
  QTest::newRow("blocks and a tail") << 5 * StagedFileWriter::blockBytes + 12345;
}

void StagedFileWriterTest::bytesKeepTheirOrderAndTheTargetChangesAtTheCommit() {
  QFETCH(qsizetype, size);
  Folder folder;
  const QByteArray content = pattern(size);
  int wakeUps = 0;
  StagedFileWriter file(_pools.uploadWriting, folder.dir.path(), "wave.bin", [&] { ++wakeUps; });
  {
    HeldWriter held(_pools.uploadWriting);
    writeInPieces(file, content);
    QCOMPARE(folder.targetBytes(), earlier);
    file.commit();
    // Not in place while the writer waits, whatever the size: the commit syncs on the writer.
    QVERIFY(!file.inPlace());
    QCOMPARE(folder.targetBytes(), earlier);
  }
  QTRY_VERIFY(file.inPlace());
  // The commit's, in a turn of the loop: the writer asks for it just after the file is in place.
  QTRY_COMPARE(wakeUps, 1);
  QCOMPARE(folder.targetBytes(), content);
  QCOMPARE(folder.entries(), QStringList({"wave.bin"}));
}

void StagedFileWriterTest::fullQueueHoldsTheLoopUntilTheWakeUp() {
  Folder folder;
  int wakeUps = 0;
  StagedFileWriter file(_pools.uploadWriting, folder.dir.path(), "wave.bin", [&] { ++wakeUps; });
  const QByteArray piece = pattern(100'000);
  QByteArray content;
  {
    HeldWriter held(_pools.uploadWriting);
    while (file.ready() && content.size() < 4 * StagedFileWriter::queueLimit) {
      file.write(piece);
      content += piece;
    }
    QVERIFY(!file.ready());
    // Held back once the limit waits for the writer, not before, and not much after.
    QVERIFY(content.size() >= StagedFileWriter::queueLimit);
    QVERIFY(content.size() <
            StagedFileWriter::queueLimit + StagedFileWriter::blockBytes + piece.size());
    QCoreApplication::processEvents();
    QCOMPARE(wakeUps, 0);
  }
  QTRY_COMPARE(wakeUps, 1);
  QVERIFY(file.ready());
  file.commit();
  QTRY_VERIFY(file.inPlace());
  QCOMPARE(folder.targetBytes(), content);
}

void StagedFileWriterTest::abandonedFileLeavesTheEarlierOne() {
  Folder folder;
  int wakeUps = 0;
  {
    HeldWriter held(_pools.uploadWriting);
    StagedFileWriter file(_pools.uploadWriting, folder.dir.path(), "wave.bin", [&] { ++wakeUps; });
    writeInPieces(file, pattern(3 * StagedFileWriter::blockBytes));
    file.commit();
    QCOMPARE(folder.entries().size(), 2);  // the earlier file and the staged one
  }
  // Gone as the writer is destroyed, although its blocks and its commit still waited.
  QCOMPARE(folder.entries(), QStringList({"wave.bin"}));
  QVERIFY(_pools.uploadWriting.waitForDone(10'000));
  QCoreApplication::processEvents();
  QCOMPARE(folder.entries(), QStringList({"wave.bin"}));
  QCOMPARE(folder.targetBytes(), earlier);
  QCOMPARE(wakeUps, 0);
}

void StagedFileWriterTest::failureOnTheWriterReachesTheLoop() {
  // Files of this process may not grow past 2 MiB: the writer's write fails part way.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 2 * StagedFileWriter::blockBytes;
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &before); });

  Folder folder;
  {
    int wakeUps = 0;
    StagedFileWriter file(_pools.uploadWriting, folder.dir.path(), "wave.bin", [&] { ++wakeUps; });
    const QByteArray content = pattern(4 * StagedFileWriter::blockBytes);
    {
      HeldWriter held(_pools.uploadWriting);
      writeInPieces(file, content);  // all still queued: no failure known yet
      file.commit();
      QVERIFY(!file.inPlace());
    }
    QTRY_COMPARE(wakeUps, 1);
    // The writer's own failure, which names the staged file, and again at the next write.
    const std::optional<QString> met = failureOf([&] { (void)file.inPlace(); });
    QVERIFY(met);
    QVERIFY2(met->startsWith("cannot write " + folder.dir.path() + "/.upload-"), qPrintable(*met));
    QCOMPARE(failureOf([&] { file.write("more"); }), met);
    QCOMPARE(folder.targetBytes(), earlier);
  }
  QCOMPARE(folder.entries(), QStringList({"wave.bin"}));
  QCOMPARE(folder.targetBytes(), earlier);
}

// An earlier run's temporary file goes; one of a staged file still being written stays, and its
// commit still replaces the target.
void StagedFileWriterTest::leftoversGoButNotTheFilesUnderWay() {
  Folder folder;
  const QString stale = folder.dir.path() + "/.upload-0123456789abcdef.part";
  QFile file(stale);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  StagedFileWriter underWay(_pools.uploadWriting, folder.dir.path(), "wave.bin", [] {});
  QCOMPARE(folder.entries().size(), 3);
  StagedFile::removeLeftovers(folder.dir.path());
  QVERIFY(!QFileInfo::exists(stale));
  QCOMPARE(folder.entries().size(), 2);  // the earlier file and the one under way
  underWay.write("new");
  underWay.commit();
  QTRY_VERIFY(underWay.inPlace());
  QCOMPARE(folder.targetBytes(), QByteArray("new"));
  QCOMPARE(folder.entries(), QStringList({"wave.bin"}));
}

QTEST_GUILESS_MAIN(StagedFileWriterTest)
#include "tst_staged_file_writer.moc"
