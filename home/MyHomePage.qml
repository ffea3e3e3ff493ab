pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vemradyne.Home

// The home screen, titled with its page title: the app bar, the page of the selected destination, the bottom navigation bar
// and, while a waveform plays on the Files page, the Stop button. Everything is drawn from the
// state record, which the program hands in.
Page {
    id: homePage

    required property MyHomeStateBuilder homeState

    header: Rectangle {
        objectName: "appBar"
        implicitHeight: 64
        color: Scheme.inversePrimary
        Label {
            objectName: "appBarTitle"
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: homePage.title
            font.pixelSize: 22
            color: Scheme.textOnSurface
        }
    }

    // The page of the selected destination, made anew whenever the destination changes.
    Loader {
        id: body

        function show() {
            setSource(homePage.homeState.body, { homeState: homePage.homeState })
        }

        objectName: "body"
        anchors.fill: parent
        Component.onCompleted: show()

        Connections {
            target: homePage.homeState
            function onBodyChanged() { body.show() }
        }
    }

    StopButton {
        objectName: "stopButton"
        visible: homePage.homeState.stopButtonShown
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        onClicked: homePage.homeState.stop()
    }

    footer: BottomBar {
        objectName: "bottomBar"
        // The index is a 64-bit integer, a type that the linter of Qt 6.4 does not know.
        currentIndex: homePage.homeState.tabIndex  // qmllint disable type
        destinations: [
            { label: "Home", icon: "image://icons/home" },
            { label: "Settings", icon: "image://icons/settings" }
        ]
        onSelected: position => homePage.homeState._onBottomTapped(position)
    }
}
