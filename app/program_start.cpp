#include "program_start.h"

#include "define.h"
#include "http_server.h"
#include "my_app.h"
#include "platform_registration.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <iostream>

bool startProgram(QQmlApplicationEngine& engine) {
  QGuiApplication::setApplicationName(QString::fromLatin1(programName));
  registerPlatformServices(hostPlatformServices(), std::cout);
  startHttpServer();
  showMyApp(engine);
  return !engine.rootObjects().isEmpty();
}
