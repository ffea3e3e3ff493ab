#pragma once

class MyHomeStateBuilder;
class QQmlApplicationEngine;

// Chooses how the program meets its host, before the application object is created: on Linux,
// Qt's own event dispatcher rather than GLib's, and Qt's offscreen platform when this machine has
// no display (said in one line); on Windows, the console it was started from for its lines, and
// under Wine the render loop that Wine shows the first frame of.
void chooseHostPlatform();

// Fixes the application-wide settings (name, font, locale; the style comes from
// qtquickcontrols2.conf) and shows MyApp, the application frame, full screen on the board and
// fitted to the screen's available area on a desktop, with the home screen drawn from
// `homeState`, which must outlive the engine's objects.
void showMyApp(QQmlApplicationEngine& engine, MyHomeStateBuilder& homeState);
