// Feeds arbitrary bytes to an HTTP session over the program's routes (the upload page, the
// upload into a temporary documents folder), whole and in pieces, then ends the connection one
// of three ways. Traps when the replies depend on how the bytes arrived, or when the session
// sends anything but HTTP/1.1 replies.
#include "http_server.h"
#include "http_session.h"
#include "path_rules.h"
#include "recording_transport.h"
#include "worker_pools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
struct Fixture {
  // The loop that an upload's commit, synced on the writer thread, wakes the session on.
  int argc = 1;
  char name[8] = "fuzzer";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};

  Fixture() {
    limits.maxBodyBytes = 64 * 1024;
    limits.maxHeaderBytes = 4 * 1024;
  }
  QTemporaryDir documents;
  ServerLimits limits;
  WorkerPools pools;
  // The seed corpus reaches the server by the name "h"; other names meet the write guard.
  RouteTable routes = programRoutes(
      [path = documents.path()] { return libraryFolderPath(path, FolderSeparators::AsGiven); },
      pools.uploadWriting, ServerNames("h", {}));
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  ServerLog log{nowhere, nowhere};
};

QByteArray serve(Fixture& fixture, QByteArrayView bytes, qsizetype pieceSize, int ending) {
  RecordingTransport transport;
  {
    HttpSession session(fixture.routes, fixture.limits, fixture.log, transport);
    transport.session = &session;
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
      session.receive(bytes.sliced(at, std::min(pieceSize, bytes.size() - at)));
    for (const QDeadlineTimer deadline(10'000);
         session.waitingForHandler() && !deadline.hasExpired();)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (ending == 1)
      session.stalled();
    else if (ending == 2)
      session.peerClosed();
  }
  if (!transport.sent.isEmpty() && !transport.sent.startsWith("HTTP/1.1 "))
    std::abort();
  static const QRegularExpression date("\r\ndate: [^\r]*");
  return QString::fromLatin1(transport.sent).remove(date).toLatin1() +
         (transport.closed ? "|closed" : "|open");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  if (size < 1)
    return 0;
  const qsizetype pieceSize = 1 + data[0] % 32;
  const int ending = data[0] / 32 % 3;
  const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
  const QByteArray whole = serve(fixture, bytes, bytes.size() + 1, ending);
  const QByteArray inPieces = serve(fixture, bytes, pieceSize, ending);
  if (whole != inPieces) {
    std::fprintf(stderr, "whole:\n%s\nin pieces:\n%s\n", whole.constData(), inPieces.constData());
    std::abort();
  }
  return 0;
}
