pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vemradyne.Home

// The application frame: title, colour scheme, font and locale, with the home screen as its only
// screen. Full screen on the board, a normal window elsewhere.
ApplicationWindow {
    id: app

    required property bool fullScreen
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

    Component.onCompleted: fullScreen ? showFullScreen() : show()

    MyHomePage {
        anchors.fill: parent
        title: "Tessaron"
        homeState: app.homeState
    }
}
