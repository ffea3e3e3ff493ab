#pragma once

class QQmlApplicationEngine;

// The program's start, once the application object exists: the platform registration, the upload
// server (not waited for), then the user interface. False when the interface could not be loaded.
[[nodiscard]] bool startProgram(QQmlApplicationEngine& engine);
