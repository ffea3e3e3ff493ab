// The references of the start-up benchmark, started the way the program starts: a minimal Qt Quick
// window, or with the argument "material" a Material-style window of Qt Quick Controls. Each
// reports its first frame and quits.

#include "frame_report.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char* argv[]) {
  QGuiApplication application(argc, argv);
  const bool material = QCoreApplication::arguments().value(1) == QLatin1String("material");
  QQmlApplicationEngine engine;
  engine.load(QUrl(material ? QStringLiteral("qrc:/qt/qml/VemBench/Window/MaterialWindow.qml")
                            : QStringLiteral("qrc:/qt/qml/VemBench/Window/MinimalWindow.qml")));
  auto* window = engine.rootObjects().isEmpty()
                     ? nullptr
                     : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
  if (!window)
    return 1;
  FrameReport::atNextFrame(*window, QStringLiteral("first-frame"),
                           [] { QCoreApplication::quit(); });
  FrameReport::giveUpAfterSeconds(60);
  return QGuiApplication::exec();
}
