pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vemradyne.Home

// The floating Stop button: a regular-size floating button with a stop icon and its tooltip.
AbstractButton {
    id: button

    implicitWidth: 56
    implicitHeight: 56
    ToolTip.text: "Stop"
    ToolTip.visible: hovered || pressed
    ToolTip.delay: 500

    background: Item {
        // A soft shadow below the button, drawn as two faint offset shapes.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.bottomMargin: -3
            radius: 18
            color: Scheme.softShadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: button.pressed ? Scheme.inversePrimary : Scheme.primaryContainer
        }
    }
    contentItem: Item {
        Image {
            anchors.centerIn: parent
            source: "image://icons/stop"
            sourceSize.width: 24
            sourceSize.height: 24
        }
    }
}
