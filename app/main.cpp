/*
 * Settles the platform before the application object is constructed, because Qt reads that choice
 * there, then starts the program and runs its event loop.
 */
#include "host_start.h"
#include "my_app.h"
#include "program_start.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[]) {
  chooseHostPlatform();
  QGuiApplication app(argc, argv);
  quitOnHostEndRequests(app);
  QQmlApplicationEngine engine;
  if (!startProgram(engine))
    return 1;
  return app.exec();
}
