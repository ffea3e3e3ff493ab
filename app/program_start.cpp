#include "program_start.h"

#include "define.h"
#include "home_build.h"
#include "http_server.h"
#include "my_app.h"
#include "path_rules.h"
#include "platform_registration.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <iostream>

bool startProgram(QQmlApplicationEngine& engine) {
  QGuiApplication::setApplicationName(QString::fromLatin1(programName));
  PlatformServices services;
  registerPlatformServices(hostPlatformServices(services), std::cout);
  // Uploads go to the library folder of the documents directory as it is at each upload.
  startHttpServer([documents = services.documentsDirectory] {
    return libraryFolderPath(DocumentsDirectory::absolutePath(documents),
                             FolderSeparators::AsGiven);
  });
  // The home screen's state lives as long as the screen, and runs its start actions as soon as
  // it is made.
  auto* homeState =
      new MyHomeStateBuilder(services.documentsDirectory, std::move(services.preferences), &engine);
  homeState->runStartActions();
  showMyApp(engine, *homeState);
  return !engine.rootObjects().isEmpty();
}
