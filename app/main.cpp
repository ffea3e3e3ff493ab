#include "my_app.h"
#include "program_start.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#ifndef Q_OS_WIN
#include "termination_signals.h"
#endif

int main(int argc, char* argv[]) {
  chooseHostPlatform();
  QGuiApplication app(argc, argv);
#ifndef Q_OS_WIN
  quitOnTerminationSignals(app);
#endif
  QQmlApplicationEngine engine;
  if (!startProgram(engine))
    return 1;
  return app.exec();
}
