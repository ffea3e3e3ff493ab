// The screens as the operator sees them, rendered offscreen: the frame, the Files page with its
// cards, the playing state and the Settings page. Each is saved as a picture to look at.
#include "documents_directory.h"
#include "home_build.h"
#include "my_app.h"
#include "preference_store.h"
#include "stand_in_generator.h"
#include "test_registry.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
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

// The program's frame over a library of the test's own.
class Screen {
 public:
  explicit Screen(const std::function<void(const QString& folder)>& fill) {
    const QString documents = _root.filePath("Documents");
    const QString folder = documents + "/.vemra.data";
    QDir().mkpath(folder);
    fill(folder);
    DocumentsDirectory::registerLookup([documents] { return documents; });
    const QString preferences = _root.filePath("preferences");
    PreferenceStore::registerStore(
        std::make_unique<JsonPreferenceFile>([preferences] { return preferences; }));
    if (!generator.start(QHostAddress::LocalHost))
      return;
    showMyApp(_engine);
    if (_engine.rootObjects().isEmpty())
      return;
    window = qobject_cast<QQuickWindow*>(_engine.rootObjects().first());
    state = window ? window->findChild<MyHomeStateBuilder*>() : nullptr;
    if (!state)
      return;
    state->setGeneratorEndpoint({QHostAddress::LocalHost, generator.port()});
    ready = QTest::qWaitForWindowExposed(window);
  }

  // The item of that name anywhere in the scene, delegates of lists included.
  [[nodiscard]] QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }

  // Draws a frame and saves it under the build tree's pictures folder.
  QImage picture(const QString& name) {
    QTest::qWait(50);  // lets the pictures of new cards load and the frame settle
    QImage image = window->grabWindow();
    const QString folder = qEnvironmentVariable("VEMRADYNE_PICTURES", QDir::tempPath());
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
    return image;
  }

  StandInGenerator generator;
  bool ready = false;
  QQuickWindow* window = nullptr;
  MyHomeStateBuilder* state = nullptr;

 private:
  QTemporaryDir _root;
  QQmlApplicationEngine _engine;
};

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A thumbnail of the test's own, wider than the default one, so the card shows its proportions.
constexpr int pictureWidth = 400;
constexpr int pictureHeight = 200;
void writeThumbnail(const QString& path) {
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
  QVERIFY(image.save(path));
}

void fillSampleLibrary(const QString& folder) {
  writeFile(folder + "/sine.bin", "sine bytes");
  writeFile(folder + "/sine.txt", "Sine 1 kHz\nA clean sine wave at one kilohertz.\nAmplitude 1 V.");
  writeFile(folder + "/pulse.bin", "pulse bytes");
  writeFile(folder + "/pulse.txt", "Pulse train\n10 µs pulses every millisecond.");
  writeThumbnail(folder + "/pulse.png");
  writeFile(folder + "/square.bin", "square bytes");
  writeFile(folder + "/square.neg", "negative square");
  writeFile(folder + "/triangle.bin", "t");
  writeFile(folder + "/triangle.txt",
            "A triangle wave with a very long title that cannot possibly fit on one line of the card\n"
            "Rises and falls evenly.");
  writeFile(folder + "/zero.bin", "stop");
}

bool sameColour(QRgb a, QColor b) {
  return qAbs(qRed(a) - b.red()) < 4 && qAbs(qGreen(a) - b.green()) < 4 && qAbs(qBlue(a) - b.blue()) < 4;
}
}  // namespace

class ScreensTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheFrame() {
    Screen screen([](const QString&) {});
    QVERIFY(screen.ready);
    QCOMPARE(screen.window->title(), QStringLiteral("Vemradyne"));
    QCOMPARE(screen.window->size(), QSize(1280, 800));
    QCOMPARE(screen.item("appBarTitle")->property("text").toString(), QStringLiteral("Tessaron"));
    QTRY_COMPARE(screen.state->infoLines().size(), 2);
    const QImage empty = screen.picture("files-empty");
    QVERIFY(sameColour(empty.pixel(640, 10), QColor("#C5CD7A")));  // the app bar's inverse primary
    QVERIFY(!screen.item("stopButton")->isVisible());
    QCOMPARE(screen.item("filesPage")->property("count").toInt(), 0);
  }

  // All text is set in the embedded Noto Sans CJK, which has every letter of the Settings page.
  void drawsChineseTextWithTheEmbeddedFont() {
    Screen screen([](const QString&) {});
    QVERIFY(screen.ready);
    const QFont font(QStringLiteral("NotoSansSC"));
    QVERIFY2(QFontInfo(font).family().startsWith("Noto Sans CJK"), qPrintable(QFontInfo(font).family()));
    const QFontMetrics metrics(font);
    for (const QChar letter : QStringLiteral("负极性输出所有输出为负脉冲。"))
      QVERIFY2(metrics.inFont(letter), qPrintable(QString(letter)));
    screen.state->_onBottomTapped(1);
    QTRY_VERIFY(screen.item("settingsPage"));
    screen.picture("settings");
  }

  void listsTheLibraryAsCards() {
    Screen screen(fillSampleLibrary);
    QVERIFY(screen.ready);
    QQuickItem* page = screen.item("filesPage");
    QTRY_COMPARE(page->property("count").toInt(), 4);
    screen.picture("files");

    // The thumbnail's width follows the window: a third of it, at most 640.
    const QList<std::pair<int, qreal>> widths{{1280, 0.33 * 1280}, {1920, 633.6}, {2000, 640}, {800, 264}};
    for (const auto& [windowWidth, thumbnailWidth] : widths) {
      screen.window->resize(windowWidth, 800);
      QTRY_COMPARE(page->width(), qreal(windowWidth));
      QQuickItem* thumbnail = screen.item("thumbnail0");
      QVERIFY(thumbnail);
      QTRY_VERIFY(qFuzzyCompare(thumbnail->width(), thumbnailWidth));
      // the picture's proportions, once it is decoded at that width
      QTRY_VERIFY(qFuzzyCompare(thumbnail->height(), thumbnailWidth * pictureHeight / pictureWidth));
    }
    screen.window->resize(1280, 800);
  }

  void showsOnlyThePlayingCardWithItsBadge() {
    Screen screen(fillSampleLibrary);
    QVERIFY(screen.ready);
    QQuickItem* page = screen.item("filesPage");
    QTRY_COMPARE(page->property("count").toInt(), 4);
    screen.state->_onCardTapped(3);
    QTRY_COMPARE(screen.state->playingIndex(), qint64(3));
    QTRY_COMPARE(page->property("count").toInt(), 1);
    QQuickItem* card = nullptr;
    QTRY_VERIFY((card = screen.item("entryCard3")));
    QCOMPARE(card->y(), 0.0);
    QVERIFY(findItem(card, "playingBadge")->isVisible());
    QTRY_VERIFY(screen.item("stopButton")->isVisible());
    screen.picture("files-playing");

    screen.state->_onBottomTapped(1);
    QTRY_VERIFY(!screen.item("stopButton")->isVisible());
    screen.state->_onBottomTapped(0);
    QTRY_VERIFY(screen.item("stopButton")->isVisible());

    screen.state->stop();
    QTRY_COMPARE(screen.state->playingIndex(), qint64(-1));
    QTRY_COMPARE(screen.item("filesPage")->property("count").toInt(), 4);  // a new page since the tab changed
    QTRY_VERIFY(!screen.item("stopButton")->isVisible());
  }
};

REGISTER_TEST(ScreensTest)
#include "test_screens.moc"
