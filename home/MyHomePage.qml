pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vemradyne.Home

// The home screen: the app bar, the page of the selected destination, the bottom navigation bar
// and, while a waveform plays on the Files page, the Stop button. Everything is drawn from the
// state record, which the screen creates once.
Page {
    id: homePage

    required property string title

    readonly property MyHomeStateBuilder homeState: MyHomeStateBuilder {}

    header: ToolBar {
        objectName: "appBar"
        background: Rectangle { color: Scheme.inversePrimary }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: homePage.title
            font.pixelSize: 22
            color: Scheme.onSurface
        }
    }

    // The page of the selected destination, made anew whenever the destination changes.
    Loader {
        id: body

        readonly property url page: homePage.homeState.body

        function show() {
            if (source !== page)
                setSource(page, { homeState: homePage.homeState })
        }

        objectName: "body"
        anchors.fill: parent
        onPageChanged: show()
        Component.onCompleted: show()
    }

    RoundButton {
        objectName: "stopButton"
        visible: homePage.homeState.stopButtonShown
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        width: 56
        height: 56
        radius: 16
        Material.background: Scheme.primaryContainer
        icon.source: "icons/stop.svg"
        icon.color: Scheme.onPrimaryContainer
        icon.width: 24
        icon.height: 24
        ToolTip.text: qsTr("Stop")
        ToolTip.visible: hovered || pressed
        ToolTip.delay: 500
        onClicked: homePage.homeState.stop()
    }

    footer: TabBar {
        objectName: "bottomBar"
        position: TabBar.Footer
        currentIndex: homePage.homeState.tabIndex
        Material.accent: Scheme.primary
        Repeater {
            model: [
                { label: qsTr("Home"), icon: "icons/home.svg" },
                { label: qsTr("Settings"), icon: "icons/settings.svg" }
            ]
            TabButton {
                required property var modelData
                required property int index
                text: modelData.label
                icon.source: modelData.icon
                display: AbstractButton.TextUnderIcon
                font.capitalization: Font.MixedCase
                height: 64
                onClicked: homePage.homeState._onBottomTapped(index)
            }
        }
    }
}
