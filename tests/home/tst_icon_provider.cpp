// The screen's icons, drawn by the icon provider: the same pixels as Qt's SVG image reader gives
// for the same file and size, at the bar's size and at twice it for a dense screen.
#include "icon_provider.h"

#include <QImageReader>
#include <QTest>

class IconProviderTest : public QObject {
  Q_OBJECT

 private slots:
  void drawsLikeTheSvgReader_data() {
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
  void drawsLikeTheSvgReader() {
    QFETCH(QString, icon);
    QFETCH(QSize, requested);
    QFETCH(QSize, drawn);
    IconProvider provider;
    QSize size;
    const QImage image = provider.requestImage(icon, &size, requested);
    QVERIFY(!image.isNull());
    QCOMPARE(size, drawn);
    QCOMPARE(image.size(), drawn);

    QImageReader reader(QStringLiteral(":/qt/qml/Vemradyne/Home/icons/%1.svg").arg(icon));
    reader.setScaledSize(drawn);
    const QImage expected = reader.read();
    QVERIFY2(!expected.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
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
