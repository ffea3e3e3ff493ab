#pragma once

class QQmlApplicationEngine;

// The program's start, once the application object exists: the platform registration, the home
// screen's state, the upload server (not waited for; its bind is told to the state), the state's
// start actions and the user interface drawn from it. False when the interface could not be
// loaded.
[[nodiscard]] bool startProgram(QQmlApplicationEngine& engine);
