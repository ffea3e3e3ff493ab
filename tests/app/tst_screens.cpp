// The screens as the operator sees them, rendered offscreen: the frame, the Files page with its
// cards, the playing state and the Settings page. Each is saved as a picture to look at.
#include "home_build.h"
#include "home_fixture.h"
#include "my_app.h"
#include "preference_store.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QOperatingSystemVersion>
#include <QPainter>
#include <QPainterPath>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (root->objectName() == name)
    return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findItem(child, name))
      return found;
  }
  return nullptr;
}

// The program's frame over a library of the test's own, in a documents folder of that name, with a
// home screen state made as the program's start makes it. `fill` writes the library; `ready` is
// false when it could not, or when the frame could not be shown.
class Screen {
 public:
  explicit Screen(const std::function<bool(const QString& folder)>& fill,
                  const QString& documentsName = QStringLiteral("Documents"))
      : documents(_root.filePath(documentsName)) {
    const QString folder = documents + "/.vemra.data";
    if (!QDir().mkpath(folder) || !fill(folder) || generator.port() == 0)
      return;
    state.runStartActions();
    showMyApp(_engine, state);
    if (_engine.rootObjects().isEmpty())
      return;
    window = qobject_cast<QQuickWindow*>(_engine.rootObjects().first());
    ready = window && QTest::qWaitForWindowExposed(window);
    // The offscreen platform's screen is smaller than the usual window, which opens fitted to it;
    // the pictures are of the usual size.
    if (ready) {
      opened = window->frameGeometry();
      window->resize(1280, 800);
    }
  }

  // The item of that name anywhere in the scene, delegates of lists included.
  [[nodiscard]] QQuickItem* item(const QString& name) const {
    return findItem(window->contentItem(), name);
  }

  // Draws a frame and saves it under the build tree's pictures folder.
  QImage picture(const QString& name) {
    QTest::qWait(50);  // lets the pictures of new cards load and the frame settle
    QImage image = window->grabWindow();
    const QString folder = qEnvironmentVariable("VEMRADYNE_PICTURES", QDir::tempPath());
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
    return image;
  }

 private:
  QTemporaryDir _root;

 public:
  const QString documents;
  StandInGenerator generator;
  // The machine's network addresses as the state reads them.
  QList<QHostAddress> networkAddresses;

 private:
  WorkerPools _pools;

 public:
  MyHomeStateBuilder state{
      {std::make_unique<HostScanPlatform>([folder = documents] { return folder; }),
       std::make_unique<JsonPreferenceFile>(
           [preferences = _root.filePath("preferences")] { return preferences; },
           _pools.preferenceWriting),
       loopbackEndpoint(generator), [this] { return networkAddresses; }, _pools}};
  bool ready = false;
  QQuickWindow* window = nullptr;
  QRect opened;  // where the window opened, its frame included

 private:
  QQmlApplicationEngine _engine;
};

// False unless the whole file was written.
[[nodiscard]] bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A thumbnail of the test's own, wider than the default one, so the card shows its proportions.
constexpr int pictureWidth = 400;
constexpr int pictureHeight = 200;
[[nodiscard]] bool writeThumbnail(const QString& path) {
  QImage image(pictureWidth, pictureHeight, QImage::Format_RGB32);
  image.fill(QColor("#BEECDC"));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor("#234E43"), 8));
  QPainterPath wave;
  wave.moveTo(30, 140);
  for (int step = 0; step < 4; ++step) {
    const qreal x = 30 + step * 85;
    wave.lineTo(x, 60);
    wave.lineTo(x + 42, 60);
    wave.lineTo(x + 42, 140);
    wave.lineTo(x + 85, 140);
  }
  painter.drawPath(wave);
  painter.end();
  return image.save(path);
}

[[nodiscard]] bool fillSampleLibrary(const QString& folder) {
  return writeFile(folder + "/sine.bin", "sine bytes") &&
         writeFile(folder + "/sine.txt",
                   "Sine 1 kHz\nA clean sine wave at one kilohertz.\nAmplitude 1 V.") &&
         writeFile(folder + "/pulse.bin", "pulse bytes") &&
         writeFile(folder + "/pulse.txt", "Pulse train\n10 µs pulses every millisecond.") &&
         writeThumbnail(folder + "/pulse.png") &&
         writeFile(folder + "/square.bin", "square bytes") &&
         writeFile(folder + "/square.neg", "negative square") &&
         writeFile(folder + "/triangle.bin", "t") &&
         writeFile(folder + "/triangle.txt",
                   "A triangle wave with a very long title that cannot possibly fit on one line "
                   "of the card\nRises and falls evenly.") &&
         writeFile(folder + "/zero.bin", "stop");
}

bool sameColour(QRgb a, QColor b) {
  return qAbs(qRed(a) - b.red()) < 4 && qAbs(qGreen(a) - b.green()) < 4 &&
         qAbs(qBlue(a) - b.blue()) < 4;
}

// The shown text item that reads exactly `text`, anywhere under root, popups included.
QQuickItem* findText(QQuickItem* root, const QString& text) {
  if (!root->isVisible())
    return nullptr;
  if (root->inherits("QQuickText") && root->property("text").toString() == text)
    return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findText(child, text))
      return found;
  }
  return nullptr;
}

QRectF sceneRect(const QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Whether the picture has ink inside the rectangle: a pixel clearly darker than the lightest one.
bool inked(const QImage& picture, const QRectF& area) {
  const QRect pixels = area.toAlignedRect().intersected(picture.rect());
  int lightest = 0;
  int darkest = 255;
  for (int y = pixels.top(); y <= pixels.bottom(); ++y)
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
      const int grey = qGray(picture.pixel(x, y));
      lightest = qMax(lightest, grey);
      darkest = qMin(darkest, grey);
    }
  return !pixels.isEmpty() && lightest - darkest > 80;
}
}  // namespace

class ScreensTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheFrame() {
    Screen screen([](const QString&) { return true; });
    QVERIFY(screen.ready);
    QCOMPARE(screen.window->title(), QStringLiteral("Vemradyne"));
    // Within the screen's free area, as large as the usual 1280x800 allows (offscreen windows
    // have no frame).
    const QRect available = screen.window->screen()->availableGeometry();
    QCOMPARE(available.united(screen.opened), available);
    QCOMPARE(screen.opened.size(), QSize(1280, 800).boundedTo(available.size()));
    QCOMPARE(screen.item("appBarTitle")->property("text").toString(), QStringLiteral("Tessaron"));
    QTRY_COMPARE(screen.state.infoLines().size(), 2);
    const QImage empty = screen.picture("files-empty");
    QVERIFY(sameColour(empty.pixel(640, 10), QColor("#C5CD7A")));  // the app bar's inverse primary
    QVERIFY(!screen.item("stopButton")->isVisible());
    QCOMPARE(screen.item("filesPage")->property("count").toInt(), 0);
  }

  // All text is set in the embedded Noto Sans CJK, which has every letter of the Settings page.
  void drawsChineseTextWithTheEmbeddedFont() {
    Screen screen([](const QString&) { return true; });
    QVERIFY(screen.ready);
    const QFont font(QStringLiteral("NotoSansSC"));
    QVERIFY2(QFontInfo(font).family().startsWith("Noto Sans CJK"),
             qPrintable(QFontInfo(font).family()));
    const QFontMetrics metrics(font);
    for (const QChar letter : QStringLiteral("负极性输出所有输出为负脉冲。"))
      QVERIFY2(metrics.inFont(letter), qPrintable(QString(letter)));
    screen.state._onBottomTapped(1);
    QTRY_VERIFY(screen.item("settingsPage"));
    screen.picture("settings");
  }

  // A library without a card says where waveform files go and where the upload page is, within
  // the page on the smallest panel as on the usual window, in the program's font and scheme.
  void showsWhereWaveformsGoInAnEmptyLibrary_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("documentsName");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QStringList>("addresses");  // the machine's
    QTest::addColumn<QStringList>("shown");      // the upload page's, as listed
    QTest::addColumn<bool>("fits");              // the whole note within the page
    const QSize panel(800, 480);
    const QSize window(1280, 800);
    const QStringList lan{"192.168.1.23"};
    const QStringList lanShown{"http://192.168.1.23:8080/"};
    QTest::newRow("800x480") << panel << "Documents" << true << lan << lanShown << true;
    QTest::newRow("1280x800") << window << "Documents" << true << lan << lanShown << true;
    QTest::newRow("800x480, two networks and the loopback")
        << panel << "Documents" << true << QStringList{"127.0.0.1", "10.0.0.7", "fe80::1", lan[0]}
        << QStringList{"http://10.0.0.7:8080/", lanShown[0]} << true;
    QTest::newRow("800x480, the server not running")
        << panel << "Documents" << false << lan << QStringList{} << true;
    QTest::newRow("1280x800, the server not running")
        << window << "Documents" << false << lan << QStringList{} << true;
    QStringList many;
    QStringList manyShown;
    for (int i = 1; i <= 12; ++i) {
      many << QString("10.0.%1.2").arg(i);
      manyShown << QString("http://10.0.%1.2:8080/").arg(i);
    }
    QTest::newRow("800x480, twelve networks")
        << panel << "Documents" << true << many << manyShown << false;
    QTest::newRow("800x480, a long folder name")
        << panel << QString("Documents of the waveform laboratory").repeated(3) << true << lan
        << lanShown << true;
    // Windows takes no angle bracket in a file name.
    if (QOperatingSystemVersion::currentType() != QOperatingSystemVersion::Windows)
      QTest::newRow("800x480, markup in the folder's name")
          << panel << "Docs <b>bold" << true << lan << lanShown << true;
  }
  void showsWhereWaveformsGoInAnEmptyLibrary() {
    QFETCH(QSize, size);
    QFETCH(QString, documentsName);
    QFETCH(bool, listening);
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, shown);
    QFETCH(bool, fits);
    Screen screen([](const QString&) { return true; }, documentsName);
    QVERIFY(screen.ready);
    for (const QString& address : addresses)
      screen.networkAddresses << QHostAddress(address);
    screen.state.setUploadServerListening(listening);
    screen.window->resize(size);
    QQuickItem* note = screen.item("emptyLibraryNote");
    QTRY_VERIFY(note->isVisible());
    QTRY_COMPARE(note->height(), qreal(size.height() - 64 - 72));
    const QImage drawn = screen.picture(
        QStringLiteral("files-empty-") +
        QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-"));

    QQuickItem* root = screen.window->contentItem();
    QQuickItem* folder = screen.item("libraryFolder");
    QCOMPARE(folder->property("text").toString(),
             QDir::toNativeSeparators(screen.documents + "/.vemra.data"));
    QStringList listed;
    for (QQuickItem* line; (line = screen.item("uploadAddress" + QString::number(listed.size())));)
      listed << line->property("text").toString();
    QCOMPARE(listed, shown);
    QQuickItem* upload = screen.item("uploadSentence");
    QCOMPARE(upload->property("text").toString().startsWith("Uploads are unavailable"), !listening);

    // Every line in the program's font, inked, and on the page when the note fits; the note
    // scrolls when not. The folder's name is drawn as written: a tag in it takes room of its own
    // (within a percent, as Windows rounds each letter's advance). A name that reaches the line's
    // end is measured by where the line ends, so only one with room to spare is compared.
    const qreal plainWidth = QFontMetricsF(folder->property("font").value<QFont>())
                                 .horizontalAdvance(folder->property("text").toString());
    if (folder->property("lineCount").toInt() == 1 && plainWidth < folder->width()) {
      const qreal drawnWidth = folder->property("contentWidth").toReal();
      QVERIFY2(qAbs(drawnWidth - plainWidth) < 0.01 * plainWidth,
               qPrintable(QString("%1 %2").arg(drawnWidth).arg(plainWidth)));
    }
    const QRectF page = sceneRect(note);
    const QRectF panel = sceneRect(screen.item("emptyLibraryPanel"));
    QVERIFY(
        sameColour(drawn.pixel(QPoint(panel.left() + 30, panel.top() + 5)),
                   QColor("#E5E3D2")));  // the scheme's surface variant, as the cards of Settings
    QList<QQuickItem*> lines{findText(root, "The library is empty"), folder, upload};
    for (int i = 0; i < listed.size(); ++i)
      lines << screen.item("uploadAddress" + QString::number(i));
    for (QQuickItem* line : lines) {
      QVERIFY(line);
      const QString text = line->property("text").toString();
      const QFont font = line->property("font").value<QFont>();
      QCOMPARE(font.family(), QStringLiteral("NotoSansSC"));
      QVERIFY2(panel.contains(sceneRect(line)), qPrintable(text));
      if (fits || page.contains(sceneRect(line)))
        QVERIFY2(inked(drawn, sceneRect(line)), qPrintable(text));
    }
    QCOMPARE(page.contains(panel), fits);
    QCOMPARE(note->property("interactive").toBool(), !fits);
    QVERIFY(page.contains(sceneRect(lines.first())));  // the note's start shows, scrolled or not
    QVERIFY(page.top() >= sceneRect(screen.item("appBar")).bottom());
    QVERIFY(page.bottom() <= sceneRect(screen.item("bottomBar")).top());
  }

  void listsTheLibraryAsCards() {
    Screen screen(fillSampleLibrary);
    QVERIFY(screen.ready);
    QQuickItem* page = screen.item("filesPage");
    QTRY_COMPARE(page->property("count").toInt(), 4);
    QVERIFY(!screen.item("emptyLibraryNote")->isVisible());
    screen.picture("files");

    // The thumbnail's width follows the window: a third of it, at most 640.
    const QList<std::pair<int, qreal>> widths{
        {1280, 0.33 * 1280}, {1920, 633.6}, {2000, 640}, {800, 264}};
    for (const auto& [windowWidth, thumbnailWidth] : widths) {
      screen.window->resize(windowWidth, 800);
      QTRY_COMPARE(page->width(), qreal(windowWidth));
      QQuickItem* thumbnail = screen.item("thumbnail0");
      QVERIFY(thumbnail);
      QTRY_VERIFY(qFuzzyCompare(thumbnail->width(), thumbnailWidth));
      // the picture's proportions, once it is decoded at that width
      QTRY_VERIFY(
          qFuzzyCompare(thumbnail->height(), thumbnailWidth * pictureHeight / pictureWidth));
    }
    screen.window->resize(1280, 800);
  }

  // A description holding markup is drawn as the text it is: no colour, and no fetch of the
  // picture it names (a listener on loopback stands where the picture would be fetched from).
  void drawsDescriptionsAsPlainText() {
    QTcpServer pictureHost;
    QVERIFY(pictureHost.listen(QHostAddress::LocalHost));
    const QByteArray title = "<font color=\"red\">RED</font>";
    const QByteArray content =
        "<b>bold</b> <img src=\"http://127.0.0.1:" + QByteArray::number(pictureHost.serverPort()) +
        "/p.png\">";
    Screen screen([&](const QString& folder) {
      return writeFile(folder + "/a.bin", "a") &&
             writeFile(folder + "/a.txt", title + "\n" + content);
    });
    QVERIFY(screen.ready);
    QTRY_COMPARE(screen.item("filesPage")->property("count").toInt(), 1);
    QQuickItem* titleText = nullptr;
    QTRY_VERIFY((titleText = screen.item("cardTitle0")));
    QQuickItem* contentText = screen.item("cardContent0");
    QVERIFY(contentText);
    const QImage drawn = screen.picture("files-markup");
    QTest::qWait(200);  // time for a fetch to reach the listener, were one made

    QCOMPARE(titleText->property("text").toString(), QString::fromUtf8(title));
    QCOMPARE(contentText->property("text").toString(), QString::fromUtf8(content));
    // The tags take room of their own: the line is as wide as the whole text set plainly.
    for (QQuickItem* text : {titleText, contentText}) {
      const QFontMetricsF metrics(text->property("font").value<QFont>());
      const qreal plainWidth = metrics.horizontalAdvance(text->property("text").toString());
      QVERIFY2(qAbs(text->property("contentWidth").toReal() - plainWidth) < 2,
               qPrintable(text->objectName()));
    }
    int redPixels = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QColor pixel = drawn.pixelColor(x, y);
        redPixels += pixel.red() > 180 && pixel.green() < 80 && pixel.blue() < 80;
      }
    QCOMPARE(redPixels, 0);
    QVERIFY(!pictureHost.hasPendingConnections());
    QVERIFY(!pictureHost.waitForNewConnection(0));
  }

  // However long a description, its card is no taller than the list: the content shows the lines
  // that fit, the last one elided, and the next card follows it.
  void keepsALongDescriptionWithinTheScreen_data() {
    QTest::addColumn<QByteArray>("description");
    QByteArray lines = "Thousands of lines\n";
    for (int i = 1; i <= 5000; ++i)
      lines += "line " + QByteArray::number(i) + "\n";
    QTest::newRow("thousands of lines") << lines;
    QTest::newRow("one line far beyond the bound")
        << "One long line\n" + QByteArray("wave ").repeated(40000);
  }
  void keepsALongDescriptionWithinTheScreen() {
    QFETCH(QByteArray, description);
    Screen screen([&](const QString& folder) {
      return writeFile(folder + "/a.bin", "a") && writeFile(folder + "/a.txt", description) &&
             writeFile(folder + "/b.bin", "b");
    });
    QVERIFY(screen.ready);
    QQuickItem* page = screen.item("filesPage");
    QTRY_COMPARE(page->property("count").toInt(), 2);
    QQuickItem* card = nullptr;
    QTRY_VERIFY((card = screen.item("entryCard0")));
    QQuickItem* content = screen.item("cardContent0");
    QVERIFY(content);
    screen.picture(QStringLiteral("files-long-") + QTest::currentDataTag());
    QVERIFY2(card->height() <= page->height(), qPrintable(QString::number(card->height())));
    QVERIFY(content->property("truncated").toBool());
    QVERIFY(content->property("lineCount").toInt() > 10);  // the room is used, not one line
    // The text item is handed what can show, a few thousand characters, not the whole description.
    QVERIFY(content->property("text").toString().size() < 10000);
    QQuickItem* next = screen.item("entryCard1");
    QVERIFY(next);
    QVERIFY(next->y() >= card->y() + card->height());
  }

  void showsOnlyThePlayingCardWithItsBadge() {
    Screen screen(fillSampleLibrary);
    QVERIFY(screen.ready);
    QQuickItem* page = screen.item("filesPage");
    QTRY_COMPARE(page->property("count").toInt(), 4);
    screen.state._onCardTapped(3);
    QTRY_COMPARE(screen.state.playingIndex(), qint64(3));
    QTRY_COMPARE(page->property("count").toInt(), 1);
    // Found anew each try: until the list has laid out its one row, the card found may be the
    // long list's delegate on its way out, still at its old place.
    QQuickItem* card = nullptr;
    QTRY_VERIFY((card = screen.item("entryCard3")) && card->y() == 0.0);
    QVERIFY(findItem(card, "playingBadge")->isVisible());
    QTRY_VERIFY(screen.item("stopButton")->isVisible());
    screen.picture("files-playing");

    screen.state._onBottomTapped(1);
    QTRY_VERIFY(!screen.item("stopButton")->isVisible());
    screen.state._onBottomTapped(0);
    QTRY_VERIFY(screen.item("stopButton")->isVisible());

    screen.state.stop();
    QTRY_COMPARE(screen.state.playingIndex(), qint64(-1));
    QTRY_COMPARE(screen.item("filesPage")->property("count").toInt(),
                 4);  // a new page since the tab changed
    QTRY_VERIFY(!screen.item("stopButton")->isVisible());
  }

  // The destinations' labels in the bottom bar, and the Stop button's tooltip once it is held.
  void namesTheDestinationsAndTheStopButton() {
    Screen screen(fillSampleLibrary);
    QVERIFY(screen.ready);
    QTRY_COMPARE(screen.item("filesPage")->property("count").toInt(), 4);
    QQuickItem* filesPage = screen.item("filesPage");
    screen.state._onBottomTapped(0);
    QCOMPARE(screen.item("filesPage"), filesPage);  // the same page, not made anew
    screen.state._onCardTapped(0);
    QQuickItem* stopButton = screen.item("stopButton");
    QTRY_VERIFY(stopButton->isVisible());
    const QImage drawn = screen.picture("files-playing-first");

    const QRectF bar = sceneRect(screen.item("bottomBar"));
    QQuickItem* home = findText(screen.window->contentItem(), "Home");
    QQuickItem* settings = findText(screen.window->contentItem(), "Settings");
    QVERIFY(home && settings);
    for (QQuickItem* label : {home, settings}) {
      QVERIFY2(bar.contains(sceneRect(label)), qPrintable(label->property("text").toString()));
      QVERIFY2(inked(drawn, sceneRect(label)), qPrintable(label->property("text").toString()));
    }
    QVERIFY(sceneRect(home).right() < sceneRect(settings).left());

    // At the lower right, above the navigation bar.
    const QRectF button = sceneRect(stopButton);
    QCOMPARE(button.size(), QSizeF(56, 56));
    QVERIFY(button.bottom() <= bar.top());
    QVERIFY(button.right() > screen.window->width() - 40);
    QVERIFY(button.bottom() > bar.top() - 40);
    QVERIFY(!findText(screen.window->contentItem(), "Stop"));

    const QPoint centre = button.center().toPoint();
    const QPoint outside(10, 300);
    QTest::mousePress(screen.window, Qt::LeftButton, {}, centre);
    QQuickItem* tooltip = nullptr;
    QTRY_VERIFY((tooltip = findText(screen.window->contentItem(), "Stop")));
    QTRY_VERIFY(inked(screen.picture("stop-tooltip"), sceneRect(tooltip)));  // once it has faded in
    QVERIFY(QLineF(sceneRect(tooltip).center(), button.center()).length() < 120);
    QTest::mouseMove(screen.window, outside);
    QTest::mouseRelease(screen.window, Qt::LeftButton, {},
                        outside);  // let go away from it: no Stop
  }

  // The polarity card's two Chinese lines beside the switch, and below it the version line above
  // the build line.
  void labelsTheSettingsPage() {
    Screen screen([](const QString&) { return true; });
    QVERIFY(screen.ready);
    screen.state._onBottomTapped(1);
    QTRY_VERIFY(screen.item("settingsPage"));
    QTRY_COMPARE(screen.item("infoList")->property("count").toInt(), 2);
    const QImage drawn = screen.picture("settings");
    QQuickItem* root = screen.window->contentItem();
    QQuickItem* title = findText(root, "负极性输出");
    QQuickItem* subtitle = findText(root, "所有输出为负脉冲。");
    QQuickItem* version = findText(root, "Version: 0.1-34-GBA13852");
    QQuickItem* build = findText(root, "Build: 2025-08-27 14:57:54");
    QVERIFY(title && subtitle && version && build);
    const QRectF polaritySwitch = sceneRect(screen.item("polaritySwitch"));
    QVERIFY(sceneRect(title).bottom() <= sceneRect(subtitle).top());
    for (QQuickItem* label : {title, subtitle}) {
      QVERIFY(sceneRect(label).right() < polaritySwitch.left());
      QVERIFY(sceneRect(label).bottom() > polaritySwitch.top() - 40);
    }
    QVERIFY(sceneRect(subtitle).bottom() < sceneRect(version).top());
    QVERIFY(sceneRect(version).bottom() < sceneRect(build).top());
    for (QQuickItem* label : {title, subtitle, version, build})
      QVERIFY2(inked(drawn, sceneRect(label)), qPrintable(label->property("text").toString()));
  }

  // The badge: a circle of 50 by 50, 10 in from the playing card's right and bottom edges.
  void placesTheBadgeOnThePlayingCard() {
    Screen screen(fillSampleLibrary);
    QVERIFY(screen.ready);
    QTRY_COMPARE(screen.item("filesPage")->property("count").toInt(), 4);
    screen.state._onCardTapped(1);
    QQuickItem* card = nullptr;
    QTRY_VERIFY((card = screen.item("entryCard1")) && findItem(card, "playingBadge")->isVisible());
    const QImage drawn = screen.picture("files-playing-badge");
    QQuickItem* badge = findItem(card, "playingBadge");
    const qreal margin = badge->property("shadowMargin").toReal();
    const QRectF circle = sceneRect(badge).adjusted(margin, margin, -margin, -margin);
    const QRectF panel = sceneRect(findItem(card, "cardPanel"));
    QCOMPARE(circle.size(), QSizeF(50, 50));
    QCOMPARE(panel.right() - circle.right(), 10.0);
    QCOMPARE(panel.bottom() - circle.bottom(), 10.0);
    // The dark outline is drawn on the circle's edge.
    const QPoint left(qRound(circle.left()), qRound(circle.center().y()));
    QVERIFY2(qGray(drawn.pixel(left)) < 140, qPrintable(QColor(drawn.pixel(left)).name()));
  }
};

QTEST_MAIN(ScreensTest)
#include "tst_screens.moc"
