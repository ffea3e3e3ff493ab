pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vemradyne.Home

// The bottom navigation bar: one destination per entry of `destinations`, the one at
// `currentIndex` marked. Drawn without shader effects, so it looks the same on every backend.
Rectangle {
    id: bar

    required property var destinations
    required property int currentIndex

    signal selected(int position)

    implicitHeight: 72
    color: Scheme.surfaceVariant

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Repeater {
            model: bar.destinations

            AbstractButton {
                id: destination

                required property var modelData
                required property int index
                readonly property bool current: index === bar.currentIndex

                objectName: "destination" + modelData.label
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: modelData.label
                onClicked: bar.selected(index)

                contentItem: Column {
                    spacing: 4
                    topPadding: 10

                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 64
                        height: 32
                        radius: 16
                        color: destination.current ? Scheme.secondaryContainer
                                                   : destination.pressed ? Scheme.outlineVariant : "transparent"
                        Image {
                            anchors.centerIn: parent
                            source: destination.modelData.icon
                            sourceSize.width: 24
                            sourceSize.height: 24
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: destination.text
                        font.pixelSize: 14
                        font.weight: destination.current ? Font.Bold : Font.Normal
                        color: Scheme.textOnSurface
                    }
                }
                background: null
            }
        }
    }
}
