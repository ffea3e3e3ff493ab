#include "http_server.h"
#include "my_app.h"
#include "platform_registration.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <iostream>

int main(int argc, char* argv[]) {
  chooseDisplayPlatform();
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("vemradyne"));

  registerPlatformServices(hostPlatformServices(), std::cout);
  startHttpServer();

  QQmlApplicationEngine engine;
  showMyApp(engine);
  if (engine.rootObjects().isEmpty())
    return 1;
  return app.exec();
}
