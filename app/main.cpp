#include "my_app.h"
#include "program_start.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[]) {
  chooseHostPlatform();
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  if (!startProgram(engine))
    return 1;
  return app.exec();
}
