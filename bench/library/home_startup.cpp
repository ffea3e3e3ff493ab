// The program's own start-up (the same startProgram() as its main), reporting the home screen's
// first frame and the first frame after the library scan has redrawn the screen with every entry,
// then quitting.

#include "frame_report.h"
#include "home_state.h"
#include "my_app.h"
#include "program_start.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <iostream>

int main(int argc, char* argv[]) {
  chooseHostPlatform();
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  if (!startProgram(engine))
    return 1;

  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
  auto* state = engine.findChild<MyHomePageState*>();
  if (!window || !state) {
    std::cerr << "no home screen in the window" << std::endl;
    return 1;
  }
  // The scan's end is the home screen's first redraw at start-up with no stored polarity. A frame
  // is asked for as well, so that one comes even when the redraw changed nothing visible.
  QObject::connect(
      state, &MyHomePageState::redrawn, window,
      [window] {
        FrameReport::atNextFrame(*window, QStringLiteral("library-shown"),
                                 [] { QCoreApplication::quit(); });
        window->update();
      },
      Qt::SingleShotConnection);
  FrameReport::atNextFrame(*window, QStringLiteral("first-frame"), [] {});
  FrameReport::giveUpAfterSeconds(120);
  return QGuiApplication::exec();
}
