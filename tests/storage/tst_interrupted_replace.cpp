// What a replace of a file held open leaves when a power cut comes between the old file's stepping
// aside and the new one's taking its name, as the next start finds it: the old file gets its name
// back where nothing took it, and what is not of the replace's making is left alone.

#include "staged_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Files = QMap<QString, QByteArray>;

class TestInterruptedReplace final : public QObject {
  Q_OBJECT

 private slots:
  void nextStartFinishesIt_data() {
    QTest::addColumn<Files>("found");
    QTest::addColumn<Files>("left");
    const QString aside = QStringLiteral(".wave.bin.3fa9c2e1d4b5a607.replaced");
    QTest::newRow("set aside, its name free: the old file has it back, the new one goes")
        << Files{{aside, "old"}, {".upload-1a2b3c.part", "new"}} << Files{{"wave.bin", "old"}};
    QTest::newRow("set aside, its name taken: removed")
        << Files{{aside, "old"}, {"wave.bin", "new"}} << Files{{"wave.bin", "new"}};
    QTest::newRow("a name of that form never made by a replace: left alone")
        << Files{{".wave.bin.replaced", "a"},
                 {".wave.bin.XYZ.replaced", "b"},
                 {"..0.replaced", "c"}}
        << Files{
               {".wave.bin.replaced", "a"}, {".wave.bin.XYZ.replaced", "b"}, {"..0.replaced", "c"}};
  }
  void nextStartFinishesIt() {
    QFETCH(Files, found);
    QFETCH(Files, left);
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (auto file = found.cbegin(); file != found.cend(); ++file) {
      QFile written(folder.filePath(file.key()));
      QVERIFY(written.open(QIODevice::WriteOnly) && written.write(file.value()) > 0);
    }

    StagedFile::removeLeftovers(folder.path());

    Files now;
    for (const QString& name :
         QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
      QFile file(folder.filePath(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      now.insert(name, file.readAll());
    }
    QCOMPARE(now, left);
  }
};

QTEST_GUILESS_MAIN(TestInterruptedReplace)
#include "tst_interrupted_replace.moc"
