// Where the desktop window opens: its usual size where the screen's free area holds it with its
// frame, smaller where not, always wholly inside that area.
#include "window_placement.h"

#include <QTest>

class WindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void fitsTheAvailableArea_data() {
    QTest::addColumn<QSize>("usual");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("expected");

    const QSize usual(1280, 800);
    const QMargins none;
    // Windows 10's frame at 100 %: 8 px borders, most of them invisible, and a 31 px title bar.
    const QMargins windows(8, 31, 8, 8);
    QTest::newRow("a large screen: the usual size, centred")
        << usual << QRect(0, 0, 1920, 1040) << windows << QRect(320, 132, 1280, 800);
    QTest::newRow("a screen of the usual size: the frame makes it smaller")
        << usual << QRect(0, 0, 1280, 800) << windows << QRect(8, 31, 1264, 761);
    QTest::newRow("a 1366x768 laptop above its taskbar: only the height shrinks")
        << usual << QRect(0, 0, 1366, 728) << windows << QRect(43, 31, 1280, 689);
    QTest::newRow("a taskbar on the left: the area starts beside it")
        << usual << QRect(62, 0, 1218, 800) << windows << QRect(70, 31, 1202, 761);
    QTest::newRow("a second screen left of the first")
        << usual << QRect(-1920, 0, 1920, 1040) << windows << QRect(-1599, 132, 1280, 800);
    QTest::newRow("no frame, exactly the usual size")
        << usual << QRect(0, 0, 1280, 800) << none << QRect(0, 0, 1280, 800);
  }

  void fitsTheAvailableArea() {
    QFETCH(QSize, usual);
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(QRect, expected);
    const QRect window = fittedWindowGeometry(usual, available, frame);
    QCOMPARE(window, expected);
    QVERIFY(available.contains(window.marginsAdded(frame)));
  }
};

QTEST_APPLESS_MAIN(WindowPlacementTest)
#include "tst_window_placement.moc"
