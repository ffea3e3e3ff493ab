// The references of the start-up benchmark, started the way the program starts: a minimal Qt Quick
// window, with the argument "text" the same window with one line of text, or with "material" a
// Material-style window of Qt Quick Controls. Each reports its first frame and quits, unless told
// --stay: the board benchmark boots the board into the window and looks at its screen.

#include "frame_report.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char* argv[]) {
  QGuiApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const QString kind = arguments.value(1);
  const bool stays = arguments.contains(QLatin1String("--stay"));
  const QString file = kind == QLatin1String("material") ? QStringLiteral("MaterialWindow.qml")
                       : kind == QLatin1String("text")   ? QStringLiteral("TextWindow.qml")
                                                         : QStringLiteral("MinimalWindow.qml");
  QQmlApplicationEngine engine;
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/VemBench/Window/") + file));
  auto* window = engine.rootObjects().isEmpty()
                     ? nullptr
                     : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
  if (!window)
    return 1;
  FrameReport::atNextFrame(*window, QStringLiteral("first-frame"), [stays] {
    if (!stays)
      QCoreApplication::quit();
  });
  if (!stays)
    FrameReport::giveUpAfterSeconds(60);
  return QGuiApplication::exec();
}
