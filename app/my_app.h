#pragma once

class MyHomeStateBuilder;
class QQmlApplicationEngine;

// Chooses Qt's offscreen platform when this machine has no display, and says so; must run before
// the application object is created.
void chooseDisplayPlatform();

// Fixes the application-wide settings (name, font, locale; the style comes from
// qtquickcontrols2.conf) and shows MyApp, the application frame, full screen on the board, with
// the home screen drawn from `homeState`, which must outlive the engine's objects.
void showMyApp(QQmlApplicationEngine& engine, MyHomeStateBuilder& homeState);
