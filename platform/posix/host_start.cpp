#include "host_start.h"

#include "termination_signals.h"

#include <QByteArray>
#include <QtGlobal>

void prepareHostEnvironment() {
  // The screen and the upload server share one event loop, and GLib's dispatcher, which Qt's
  // platforms pick by default, costs several times more per event than Qt's own: the program
  // answered the upload page about a fifth less often with it.
  if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
    qputenv("QT_NO_GLIB", "1");
}

bool hostHasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void quitOnHostEndRequests(QCoreApplication& application) { quitOnTerminationSignals(application); }
