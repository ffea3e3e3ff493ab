#include "program_start.h"

#include "define.h"
#include "home_build.h"
#include "http_server.h"
#include "my_app.h"
#include "path_rules.h"
#include "platform_registration.h"
#include "worker_pools.h"

#include <QGuiApplication>
#include <QNetworkInterface>
#include <QQmlApplicationEngine>
#include <iostream>

bool startProgram(QQmlApplicationEngine& engine) {
  QGuiApplication::setApplicationName(QString::fromLatin1(programName));
  // Made once, here, and never deleted: what a pool still runs when the program ends is dropped.
  auto* pools = new WorkerPools;
  PlatformServices services;
  registerPlatformServices(hostPlatformServices(services, pools->preferenceWriting), std::cout);
  // The home screen's state lives as long as the screen.
  auto* homeState =
      new MyHomeStateBuilder({std::make_unique<HostScanPlatform>(services.documentsDirectory),
                              std::move(services.preferences), fixedGeneratorEndpoint(),
                              QNetworkInterface::allAddresses, *pools},
                             &engine);
  // Uploads go to the library folder of the documents directory as it is at each upload. The
  // server's bind is told to the state in the loop's first turn, before the scan's first step.
  startHttpServer(
      [documents = services.documentsDirectory] {
        return libraryFolderPath(DocumentsDirectory::absolutePath(documents),
                                 FolderSeparators::AsGiven);
      },
      pools->uploadWriting,
      [homeState](bool listening) { homeState->setUploadServerListening(listening); });
  homeState->runStartActions();
  showMyApp(engine, *homeState);
  return !engine.rootObjects().isEmpty();
}
