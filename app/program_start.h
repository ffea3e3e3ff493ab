#pragma once

class QQmlApplicationEngine;

// The program's start, once the application object exists: the platform registration, the upload
// server (not waited for), then the home screen's state with its start actions and the user
// interface drawn from it. False when the interface could not be loaded.
[[nodiscard]] bool startProgram(QQmlApplicationEngine& engine);
