#include "termination_signals.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QtGlobal>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// What the POSIX layer has to say; its warnings are shown unless turned off.
Q_LOGGING_CATEGORY(lcPlatform, "vemradyne.platform", QtWarningMsg)

// The pipe's two ends: written by the handler, read on the loop.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up for the loop: nothing is lost by a write that fails.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}
}  // namespace

void quitOnTerminationSignals(QCoreApplication& application) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    qCWarning(lcPlatform, "Cannot watch for termination signals: pipe2: %s", strerror(errno));
    return;
  }
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
  QObject::connect(notifier, &QSocketNotifier::activated, &application, [&application] {
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {}
    application.quit();
  });
  struct sigaction action = {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(signal, &action, nullptr);
}
