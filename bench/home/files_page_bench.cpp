// The Files page with 60 cards, run as the whole program (the same startProgram() as its main):
//   write DOCUMENTS big|default  writes the library: 60 waveforms whose thumbnails are 4000 × 3000
//                                PNG pictures, or the same 60 without thumbnails (default pictures)
//   scroll                       scrolls the list down and up for a fixed time, then prints
//                                the peak resident memory, the event loop's longest stall (a 1 ms
//                                timer) and its longest turn in processor time
//   idle                         leaves the page at rest and prints the processor time the whole
//                                process used and the frames it drew
//   idle-minimal                 the same for a minimal Qt Quick window, the reference
// Every mode stops by itself.

#include "home_state.h"
#include "my_app.h"
#include "program_start.h"
#include "stall_meter.h"
#include "turn_meter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {
constexpr int cardCount = 60;
constexpr int scrollMs = 8000;
constexpr int idleMs = 10000;
constexpr int settleMs = 3000;
constexpr qreal scrollStep = 60;  // logical pixels per scrolling turn, about a brisk flick

bool writeLibrary(const QString& documents, bool big) {
  const QString folder = documents + QStringLiteral("/.vemra.data");
  if (!QDir().mkpath(folder))
    return false;
  QString picture;
  if (big) {
    // Bands and a wave, so the file is of a sensible size and its decoding does real work.
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int band = 0; band < 30; ++band)
      painter.fillRect(0, band * 100, 4000, 100, QColor::fromHsv(band * 12, 90, 230));
    painter.setPen(QPen(Qt::black, 12));
    for (int x = 0; x < 4000; x += 40)
      painter.drawLine(x, 1500 + (x % 400) - 200, x + 40, 1500 + ((x + 40) % 400) - 200);
    painter.end();
    picture = folder + QStringLiteral("/picture.png.source");
    if (!image.save(picture, "PNG"))
      return false;
  }
  for (int i = 0; i < cardCount; ++i) {
    const QString base = folder + QStringLiteral("/wave%1").arg(i, 2, 10, QChar(u'0'));
    QFile waveform(base + QStringLiteral(".bin"));
    if (!waveform.open(QIODevice::WriteOnly) || waveform.write("wave") != 4)
      return false;
    QFile description(base + QStringLiteral(".txt"));
    if (!description.open(QIODevice::WriteOnly))
      return false;
    description.write(
        QStringLiteral("Waveform %1\nA waveform of the benchmark's library.").arg(i).toUtf8());
    if (big && !QFile::copy(picture, base + QStringLiteral(".png")))
      return false;
  }
  return true;
}

qint64 processCpuNs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000000 +
         (qint64(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
}

long peakResidentKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (root->objectName() == name)
    return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findItem(child, name))
      return found;
  return nullptr;
}

// Processor time and frames over a quiet stretch, after the window has settled.
void measureIdle(QQuickWindow& window) {
  QTimer::singleShot(settleMs, &window, [&window] {
    auto* frames = new int(0);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [frames] { ++*frames; });
    const qint64 startNs = processCpuNs();
    QTimer::singleShot(idleMs, &window, [&window, frames, startNs] {
      std::printf("idle-cpu-percent %.3f\nidle-frames %d\n",
                  double(processCpuNs() - startNs) / (idleMs * 1e4), *frames);
      QCoreApplication::quit();
    });
  });
}

// Thumbnails that showed their own picture, counted as they arrive, to tell that the big pictures
// were really decoded.
int decodedPictures = 0;

void countIn(QQuickItem* item, QSet<QQuickItem*>& seen) {
  if (item->property("showsOwnPicture").toBool() && !seen.contains(item)) {
    seen.insert(item);
    ++decodedPictures;
  }
  for (QQuickItem* child : item->childItems())
    countIn(child, seen);
}

void countDecodedPictures(QQuickWindow& window) {
  auto* looks = new QTimer(&window);
  QObject::connect(looks, &QTimer::timeout, &window, [&window] {
    static QSet<QQuickItem*> seen;
    countIn(window.contentItem(), seen);
  });
  looks->start(100);
}

void scroll(QQuickWindow& window, TurnTimedApplication<QGuiApplication>& application) {
  QTimer::singleShot(settleMs, &window, [&window, &application] {
    QQuickItem* page = findItem(window.contentItem(), QStringLiteral("filesPage"));
    if (!page || page->property("count").toInt() != cardCount) {
      std::fprintf(stderr, "the Files page does not list %d cards\n", cardCount);
      QCoreApplication::exit(1);
      return;
    }
    auto* meter = new StallMeter(&window);
    auto* ticks = new QTimer(&window);
    auto* direction = new qreal(1);
    QObject::connect(ticks, &QTimer::timeout, page, [page, direction] {
      const qreal top = page->property("originY").toReal() - page->property("topMargin").toReal();
      const qreal bottom = top + page->property("contentHeight").toReal() +
                           page->property("topMargin").toReal() +
                           page->property("bottomMargin").toReal() - page->height();
      qreal y = page->property("contentY").toReal() + *direction * scrollStep;
      if (y >= bottom || y <= top) {
        y = qBound(top, y, bottom);
        *direction = -*direction;
      }
      page->setProperty("contentY", y);
    });
    application.resetLongestTurn();
    meter->start();
    ticks->start(16);
    QTimer::singleShot(scrollMs, &window, [meter, ticks, &application] {
      ticks->stop();
      meter->stop();
      std::printf("scroll-peak-rss-mib %.1f\nscroll-stall-ms %.1f\nscroll-longest-turn-ms %.1f\n",
                  peakResidentKiB() / 1024.0, meter->longestStallNs() / 1e6,
                  application.longestTurnNs() / 1e6);
      std::printf("scroll-own-pictures-decoded %d\n", decodedPictures);
      QCoreApplication::quit();
    });
  });
}
}  // namespace

int main(int argc, char* argv[]) {
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (mode == QLatin1String("write") && argc == 4)
    return writeLibrary(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "big") == 0) ? 0 : 1;
  if (mode != QLatin1String("scroll") && mode != QLatin1String("idle") &&
      mode != QLatin1String("idle-minimal")) {
    std::fprintf(stderr, "usage: %s write DOCUMENTS big|default | scroll | idle | idle-minimal\n",
                 argv[0]);
    return 2;
  }
  chooseHostPlatform();
  TurnTimedApplication<QGuiApplication> application(argc, argv);
  QQmlApplicationEngine engine;
  if (mode == QLatin1String("idle-minimal")) {
    engine.loadData(
        "import QtQuick\nWindow { width: 1280; height: 800; visible: true; "
        "Rectangle { anchors.fill: parent; color: \"#EEEEEE\" } }");
  } else if (!startProgram(engine)) {
    return 1;
  }
  auto* window = engine.rootObjects().isEmpty()
                     ? nullptr
                     : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
  if (!window)
    return 1;
  if (mode == QLatin1String("scroll")) {
    countDecodedPictures(*window);
    scroll(*window, application);
  } else
    measureIdle(*window);
  // A run that never comes to its end is cut off.
  QTimer::singleShot(settleMs + scrollMs + idleMs + 30000, [] { QCoreApplication::exit(3); });
  return QGuiApplication::exec();
}
