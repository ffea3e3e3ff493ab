#include "program_start.h"

#include "define.h"
#include "home_build.h"
#include "http_server.h"
#include "my_app.h"
#include "path_rules.h"
#include "platform_registration.h"
#include "worker_pools.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <iostream>

bool startProgram(QQmlApplicationEngine& engine) {
  QGuiApplication::setApplicationName(QString::fromLatin1(programName));
  // Made once, here, and never deleted: what a pool still runs when the program ends is dropped.
  auto* pools = new WorkerPools;
  PlatformServices services;
  registerPlatformServices(hostPlatformServices(services, pools->preferenceWriting), std::cout);
  // Uploads go to the library folder of the documents directory as it is at each upload.
  startHttpServer(
      [documents = services.documentsDirectory] {
        return libraryFolderPath(DocumentsDirectory::absolutePath(documents),
                                 FolderSeparators::AsGiven);
      },
      pools->uploadWriting);
  // The home screen's state lives as long as the screen, and runs its start actions as soon as
  // it is made.
  auto* homeState =
      new MyHomeStateBuilder({std::make_unique<HostScanPlatform>(services.documentsDirectory),
                              std::move(services.preferences), fixedGeneratorEndpoint(), *pools},
                             &engine);
  homeState->runStartActions();
  showMyApp(engine, *homeState);
  return !engine.rootObjects().isEmpty();
}
