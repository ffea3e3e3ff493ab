#pragma once

class QCoreApplication;

// Makes SIGTERM, SIGINT and SIGHUP quit APPLICATION's event loop, which then returns from exec()
// as at any other end: the signal handler only writes a byte into a pipe, and the loop, reading
// it, quits. Called once, after the application object is made.
void quitOnTerminationSignals(QCoreApplication& application);
