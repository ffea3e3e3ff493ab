// vemradyne-check: tells, one line each, whether the board is ready for the program: the route
// to the generator, a connection to it, the upload server's port, the library and the preference
// file. Exit status 0 when every line is "ok", 1 otherwise, 2 on a wrong argument.

#include "check_definitions.h"
#include "check_line.h"
#include "define.h"
#include "file_check.h"
#include "generator_check.h"
#include "generator_endpoint.h"
#include "kiosk_user.h"
#include "route_check.h"
#include "upload_port.h"
#include "upload_port_check.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
// Long enough for a generator on the same wire to answer, short enough to wait for at a prompt.
constexpr std::chrono::milliseconds connectionTimeLimit{3000};

bool report(const CheckLine& line) {
  std::printf("%s: %s\n", line.ok ? "ok" : "FAIL", line.text.toLocal8Bit().constData());
  return line.ok;
}

void printUsage(std::FILE* to) {
  std::fputs(
      "Usage: vemradyne-check\n"
      "Checks the route and a TCP connection to the generator, the upload server's port,\n"
      "and whether the kiosk user can write the library and the preference file.\n"
      "One line each; exit status 0 when all are ok, 1 when one is not.\n",
      to);
}
}  // namespace

int main(int argc, char* argv[]) {
  if (argc > 1) {
    const bool help =
        argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    printUsage(help ? stdout : stderr);
    return help ? 0 : 2;
  }
  // The folders of per-user data are named after the program, as when it runs.
  QCoreApplication::setApplicationName(QString::fromLatin1(programName));

  const GeneratorEndpoint generator = fixedGeneratorEndpoint();
  bool ok = report(checkRouteTo(generator.host, generator.port));
  ok = report(checkGeneratorConnection(generator, connectionTimeLimit)) && ok;
  ok = report(checkUploadPort(uploadServerPort)) && ok;
  ok = KioskUser::runAsKioskUser([] {
         const bool library = report(FileCheck::checkLibraryFolder());
         return report(FileCheck::checkPreferenceFile()) && library;
       }) &&
       ok;
  std::fflush(stdout);
  return ok ? 0 : 1;
}
