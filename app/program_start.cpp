#include "program_start.h"

#include "define.h"
#include "documents_directory.h"
#include "http_server.h"
#include "my_app.h"
#include "platform_registration.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <iostream>

bool startProgram(QQmlApplicationEngine& engine) {
  QGuiApplication::setApplicationName(QString::fromLatin1(programName));
  registerPlatformServices(hostPlatformServices(), std::cout);
  // Uploads go to the library folder of the documents directory as it is at each upload.
  startHttpServer([] { return uploadFolderIn(DocumentsDirectory::path()); });
  showMyApp(engine);
  return !engine.rootObjects().isEmpty();
}
