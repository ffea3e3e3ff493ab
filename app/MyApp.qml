pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vemradyne.Home

// The application frame: title, colour scheme, font and locale, with the home screen as its only
// screen. Its size is the usual one of a desktop window; the program shows it (full screen on the
// board, fitted to the screen elsewhere).
ApplicationWindow {
    id: app

    required property MyHomeStateBuilder homeState

    title: "Vemradyne"
    width: 1280
    height: 800
    font.family: "NotoSansSC"
    // The linter of Qt 6.4 has no type description of the locale.
    locale: Qt.locale("en_US")  // qmllint disable type
    color: Scheme.surface

    Material.theme: Material.Light
    Material.primary: Scheme.primary
    Material.accent: Scheme.primary
    Material.background: Scheme.surface
    Material.foreground: Scheme.textOnSurface

    MyHomePage {
        anchors.fill: parent
        title: "Tessaron"
        homeState: app.homeState
    }
}
