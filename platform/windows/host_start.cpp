#include "host_start.h"

#include "parent_console.h"
#include "wine_host.h"

#include <QByteArray>
#include <QtGlobal>

void prepareHostEnvironment() {
  // Qt writes its messages to standard error only where it sees a console of its own, and to the
  // debugger otherwise; a redirected standard error gets them as well.
  if (Win32Host::useParentConsole() && qEnvironmentVariableIsEmpty("QT_FORCE_STDERR_LOGGING"))
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
  // Under Wine the first frame that Qt Quick's render thread shows in a new window is lost: Wine
  // moves the window onto OpenGL at that frame and copies the window's former, empty contents
  // over it, and nothing is drawn again until something on the screen changes (with an empty
  // library, until the first click). Drawn on the program's own thread, the first frame stays.
  // Windows itself keeps the render thread.
  if (Win32Host::runsUnderWine() && qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
    qputenv("QSG_RENDER_LOOP", "basic");
}

bool hostHasDisplay() { return true; }

void quitOnHostEndRequests(QCoreApplication&) {}
