// The asset store: packaged items by name, absolute paths answered from the file system, and
// where pictures are loaded from.
#include "asset_store.h"
#include "failure.h"

#include <QTemporaryDir>
#include <QTest>

class AssetStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void readsPackagedItems() {
    QVERIFY(AssetStore::readBytes("assets/vemra.png").startsWith("\x89PNG"));
    QVERIFY(AssetStore::readBytes("assets/heart.gif").startsWith("GIF8"));
    QVERIFY(AssetStore::readText("assets/index.html").contains("action=\"/upload\""));
  }

  // As a missing item, which a reader of a waveform tells from one it cannot read.
  void failsForItemsItDoesNotHold() {
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, AssetStore::readBytes("assets/none.png"));
    try {
      (void)AssetStore::readStart("assets/none.png", 16);
      QFAIL("an item the store does not hold was read");
    } catch (const FailureError& error) {
      QCOMPARE(error.failure().kind, FailureKind::Missing);
      QVERIFY2(error.failure().message.startsWith("asset assets/none.png cannot be read: "),
               qPrintable(error.failure().message));
    }
  }

  void answersAbsolutePathsWithTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("assets/desc.txt");
    QDir().mkpath(dir.filePath("assets"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();
    QCOMPARE(AssetStore::readText(path), QStringLiteral("text"));
    // How the board reads a description: no further than asked.
    QCOMPARE(AssetStore::readStart(path, 3), QByteArray("tex"));
    QCOMPARE(AssetStore::readStart(path, 10), QByteArray("text"));
  }

  void tellsAssetsFromFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("asset");
    QTest::newRow("default thumbnail") << "assets/vemra.png" << true;
    QTest::newRow("file") << "/d/.vemra.data/w.png" << false;
    QTest::newRow("similar folder name") << "/d/assets.old/w.png" << false;
    QTest::newRow("assets/ ending a folder name") << "/d/my assets/w.png" << true;
    QTest::newRow("assets/ as a folder") << "/d/assets/w.png" << true;
  }
  void tellsAssetsFromFiles() {
    QFETCH(QString, path);
    QTEST(AssetStore::isAssetPath(path), "asset");
  }
};

QTEST_GUILESS_MAIN(AssetStoreTest)
#include "tst_asset_store.moc"
