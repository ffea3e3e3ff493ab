pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vemradyne.Home

// One info line of the Settings page, shown as a card's title.
Item {
    id: infoCard

    required property string modelData

    implicitHeight: line.implicitHeight + 32

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        radius: 12
        color: Scheme.surfaceVariant

        Label {
            id: line
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            text: infoCard.modelData
            font.pixelSize: 18
            elide: Text.ElideRight
            color: Scheme.textOnSurface
        }
    }
}
