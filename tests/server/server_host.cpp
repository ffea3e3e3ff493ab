// Runs the upload server alone for the socket tests: the program's routes on 127.0.0.1 and a
// port the system picks (printed first on standard error), with limits the test may shrink;
// or, with --program, exactly as the program starts it (0.0.0.0:8080), with a line on standard
// error for what the program's screen is told of the bind.
#include "http_server.h"
#include "path_rules.h"
#include "user_folders.h"
#include "worker_pools.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostInfo>
#include <cstdio>

namespace {
std::chrono::milliseconds millisecondsOption(const QCommandLineParser& options, const QString& name,
                                             std::chrono::milliseconds fallback) {
  return options.isSet(name) ? std::chrono::milliseconds(options.value(name).toLongLong())
                             : fallback;
}
}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  WorkerPools pools;
  const FolderLookup libraryFolder = [] {
    return libraryFolderPath(hostDocumentsFolder(), FolderSeparators::AsGiven);
  };

  QCommandLineParser options;
  options.addOptions({
      {"program", "Start the server as the program does."},
      {"max-body-bytes", "Body limit.", "bytes"},
      {"max-header-bytes", "Header limit.", "bytes"},
      {"max-connections", "Connection limit.", "count"},
      {"max-connections-per-address", "Connection limit of one client address.", "count"},
      {"max-held-per-address", "Held connections of one client address.", "count"},
      {"max-held-connections", "Held connections of all addresses.", "count"},
      {"held-ms", "Held connection deadline.", "ms"},
      {"max-turning-away", "Turned-away connections drained at once.", "count"},
      {"header-ms", "Header deadline.", "ms"},
      {"idle-ms", "Idle timeout.", "ms"},
      {"stall-ms", "Stall timeout.", "ms"},
      {"linger-ms", "Linger timeout.", "ms"},
  });
  options.process(app);

  if (options.isSet("program")) {
    // What the program's screen is told of the bind, for the tests to hold against the port.
    startHttpServer(libraryFolder, pools.uploadWriting, [](bool listening) {
      std::fprintf(stderr, "told: %s\n", listening ? "listening" : "not listening");
      std::fflush(stderr);
    });
    return app.exec();
  }

  ServerLimits limits;
  if (options.isSet("max-body-bytes"))
    limits.maxBodyBytes = options.value("max-body-bytes").toULongLong();
  if (options.isSet("max-header-bytes"))
    limits.maxHeaderBytes = options.value("max-header-bytes").toLongLong();
  if (options.isSet("max-connections"))
    limits.maxConnections = options.value("max-connections").toInt();
  if (options.isSet("max-connections-per-address"))
    limits.maxConnectionsPerAddress = options.value("max-connections-per-address").toInt();
  if (options.isSet("max-held-per-address"))
    limits.maxHeldPerAddress = options.value("max-held-per-address").toInt();
  if (options.isSet("max-held-connections"))
    limits.maxHeldConnections = options.value("max-held-connections").toInt();
  if (options.isSet("max-turning-away"))
    limits.maxTurningAway = options.value("max-turning-away").toInt();
  limits.heldTimeout = millisecondsOption(options, "held-ms", limits.heldTimeout);
  limits.headerTimeout = millisecondsOption(options, "header-ms", limits.headerTimeout);
  limits.idleTimeout = millisecondsOption(options, "idle-ms", limits.idleTimeout);
  limits.stallTimeout = millisecondsOption(options, "stall-ms", limits.stallTimeout);
  limits.lingerTimeout = millisecondsOption(options, "linger-ms", limits.lingerTimeout);

  // This machine's name, and the names "h" and "t" that the raw clients of the tests send.
  HttpServer server(programRoutes(libraryFolder, pools.uploadWriting,
                                  ServerNames(QHostInfo::localHostName().toUtf8(), {"h", "t"})),
                    limits, ServerLog::standardStreams());
  server.listen(QHostAddress(QHostAddress::LocalHost), 0);
  std::fprintf(stderr, "listening on port %u\n", unsigned(server.port()));
  std::fflush(stderr);
  return app.exec();
}
