#pragma once

class QCoreApplication;

// How the program meets its host as it starts and as it is asked to end.

// Sets, where the user has not, what Qt reads from the environment as its application object is
// made: on POSIX hosts Qt's own event dispatcher rather than GLib's; on Windows Qt's messages on
// the console the program was started from, and under Wine the render loop whose first frame
// Wine shows. Called before the application object is made and before anything is written.
void prepareHostEnvironment();

// Whether the host names a display for the window: on POSIX hosts an X server or a Wayland
// compositor in the environment; Windows always has its desktop.
[[nodiscard]] bool hostHasDisplay();

// Makes the host's requests to end the program quit APPLICATION's event loop, which then returns
// from exec() as at any other end: on POSIX hosts SIGTERM (a service manager's stop), SIGINT and
// SIGHUP (the terminal's). Windows asks a windowed program to end by closing its window, which
// ends the loop already. Called once, after the application object is made.
void quitOnHostEndRequests(QCoreApplication& application);
