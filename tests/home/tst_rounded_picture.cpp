// A card's thumbnail: decoded away from the event loop at the width it is drawn, with the default
// thumbnail while it loads and whenever the picture cannot be had.
#include "rounded_picture.h"
#include "thumbnail_decoder.h"
#include "worker_pools.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// False unless the whole file was written.
[[nodiscard]] bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A picture whose rows differ, so that a picture scaled the wrong way round shows in its pixels.
QImage stripes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, y < height / 2 ? qRgb(200, 30, 30) : qRgb(30, 30, 200));
  return image;
}
}  // namespace

class RoundedPictureTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(_folder.isValid()); }

  // A real picture replaces the default once decoded, at the drawn width and no larger; when the
  // drawn width changes it is decoded anew at the new width.
  void decodesAtTheDrawnWidth() {
    const QString path = _folder.filePath("wide.png");
    QVERIFY(stripes(1600, 800).save(path));
    RoundedPicture picture;
    picture.setDecoding(&_pools.decoding);
    picture.setWidth(264);
    picture.setPath(path);
    QVERIFY(!picture.showsOwnPicture());  // the default stands in until the decoding is done
    QCOMPARE(picture.picture(), ThumbnailDecoder::defaultPicture().image);
    QTRY_VERIFY(picture.showsOwnPicture());
    QCOMPARE(picture.picture().size(), QSize(264, 132));
    QCOMPARE(picture.aspectRatio(), 0.5);
    QCOMPARE(QColor(picture.picture().pixel(10, 10)), QColor(200, 30, 30));
    QCOMPARE(QColor(picture.picture().pixel(10, 120)), QColor(30, 30, 200));

    picture.setWidth(640);
    QTRY_COMPARE(picture.picture().size(), QSize(640, 320));
    QVERIFY(picture.showsOwnPicture());
  }

  // Whatever cannot be decoded within bounds shows the default thumbnail, with its proportions.
  void showsTheDefaultWhenThePictureCannotBeHad_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // written to the name unless empty
    QTest::newRow("not a picture") << "text.png" << QByteArray("this is no PNG at all");
    QTest::newRow("cut-off picture")
        << "cut.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    QTest::newRow("missing file") << "missing.png" << QByteArray();
    QTest::newRow("asset the store does not hold") << "assets/none.png" << QByteArray();
    QTest::newRow("picture too large to decode") << "huge.png" << QByteArray();
  }
  void showsTheDefaultWhenThePictureCannotBeHad() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QString path = name.startsWith("assets/") ? name : _folder.filePath(name);
    if (!bytes.isEmpty())
      QVERIFY(writeFile(path, bytes));
    if (name == "huge.png") {
      // 9000 × 4000 pixels: a small file of one colour, but 144 MB once decoded.
      QImage huge(9000, 4000, QImage::Format_Mono);
      huge.fill(0);
      QVERIFY(huge.save(path));
    }
    QCOMPARE(ThumbnailDecoder::decode(path, 264).image, QImage());

    RoundedPicture picture;
    picture.setDecoding(&_pools.decoding);
    QSignalSpy changes(&picture, &RoundedPicture::pictureChanged);
    picture.setWidth(264);
    picture.setPath(path);
    QTRY_VERIFY(changes.size() >= 2);  // the default at once, again once the decoding gave nothing
    QVERIFY(!picture.showsOwnPicture());
    QCOMPARE(picture.picture(), ThumbnailDecoder::defaultPicture().image);
    QCOMPARE(picture.aspectRatio(), 320.0 / 480.0);
  }

  // The default thumbnail itself is not decoded again: it is shown at once.
  void showsTheDefaultAssetAtOnce() {
    RoundedPicture picture;
    picture.setDecoding(&_pools.decoding);
    picture.setWidth(264);
    picture.setPath("assets/vemra.png");
    QCOMPARE(picture.picture(), ThumbnailDecoder::defaultPicture().image);
    QCOMPARE(picture.picture().size(), QSize(480, 320));
  }

 private:
  QTemporaryDir _folder;
  WorkerPools _pools;
};

QTEST_MAIN(RoundedPictureTest)
#include "tst_rounded_picture.moc"
