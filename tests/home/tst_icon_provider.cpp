// The screen's icons, drawn by the icon provider at the size the bar asks for, also at twice it
// for a dense screen: the whole icon, in its ink, filling as much of the picture at every size.
#include "icon_provider.h"

#include <QTest>

namespace {
// The icons' ink, #313128, fully covered.
constexpr QRgb ink = 0xff313128;

// The box around the pixels at least half covered; an empty one for a picture with nothing drawn.
QRect drawnBox(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) >= 128)
        box |= QRect(x, y, 1, 1);
  return box;
}
}  // namespace

class IconProviderTest : public QObject {
  Q_OBJECT

 private slots:
  void fillsTheAskedSize_data() {
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("drawn");
    for (const char* icon : {"home", "settings", "stop"}) {
      QTest::addRow("%s at 24", icon) << icon << QSize(24, 24) << QSize(24, 24);
      QTest::addRow("%s at 48", icon) << icon << QSize(48, 48) << QSize(48, 48);
      QTest::addRow("%s, width only", icon) << icon << QSize(36, 0) << QSize(36, 36);
      QTest::addRow("%s, own size", icon) << icon << QSize() << QSize(24, 24);
    }
  }
  // Drawn at its own 24 pixels, the icon's box is the reference: at any other size the box is
  // that one scaled, within a pixel on each side, so the icon is neither cut off nor left small
  // in a corner, and every fully covered pixel is of the ink.
  void fillsTheAskedSize() {
    QFETCH(QString, icon);
    QFETCH(QSize, requested);
    QFETCH(QSize, drawn);
    IconProvider provider;
    QSize size;
    const QImage image =
        provider.requestImage(icon, &size, requested).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!image.isNull());
    QCOMPARE(size, drawn);
    QCOMPARE(image.size(), drawn);

    const QRect own = drawnBox(
        provider.requestImage(icon, nullptr, QSize()).convertToFormat(QImage::Format_ARGB32));
    QVERIFY2(own.width() >= 8 && own.height() >= 8, "the icon at its own size is all but empty");
    const double scale = drawn.width() / 24.0;
    const QRect box = drawnBox(image);
    QVERIFY2(qAbs(box.left() - own.left() * scale) <= 1.0, qPrintable(QString::number(box.left())));
    QVERIFY2(qAbs(box.top() - own.top() * scale) <= 1.0, qPrintable(QString::number(box.top())));
    QVERIFY2(qAbs(box.right() + 1 - (own.right() + 1) * scale) <= 1.0,
             qPrintable(QString::number(box.right())));
    QVERIFY2(qAbs(box.bottom() + 1 - (own.bottom() + 1) * scale) <= 1.0,
             qPrintable(QString::number(box.bottom())));

    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) == 255) {
          QCOMPARE(image.pixel(x, y), ink);
          ++covered;
        }
    QVERIFY(covered > 0);
  }

  void givesNothingForAnUnknownIcon() {
    IconProvider provider;
    QSize size(-1, -1);
    QVERIFY(provider.requestImage(QStringLiteral("nonesuch"), &size, QSize(24, 24)).isNull());
    QCOMPARE(size, QSize(-1, -1));
  }
};

QTEST_MAIN(IconProviderTest)
#include "tst_icon_provider.moc"
