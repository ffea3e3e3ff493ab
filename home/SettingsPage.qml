pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vemradyne.Home

// The polarity switch, and below it the version and build lines.
ColumnLayout {
    id: settingsPage

    required property MyHomeStateBuilder homeState

    objectName: "settingsPage"
    spacing: 8

    Rectangle {
        Layout.fillWidth: true
        Layout.margins: 8
        Layout.bottomMargin: 0
        implicitHeight: polarity.implicitHeight + 24
        radius: 12
        color: Scheme.surfaceVariant

        Item {
            anchors.fill: parent
            anchors.margins: 12
            anchors.leftMargin: 16

            Column {
                id: polarity
                anchors.left: parent.left
                anchors.right: polaritySwitch.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Label {
                    text: "负极性输出"
                    font.pixelSize: 20
                    color: Scheme.textOnSurface
                }
                Label {
                    text: "所有输出为负脉冲。"
                    font.pixelSize: 16
                    color: Scheme.textOnSurfaceVariant
                }
            }
            Switch {
                id: polaritySwitch
                objectName: "polaritySwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: settingsPage.homeState.neg
                onToggled: settingsPage.homeState.setNegativePolarity(checked)
                padding: 0
                implicitWidth: 52
                implicitHeight: 32
                // Track and handle drawn here, without shader effects, so the switch shows on
                // every scene graph backend.
                indicator: Rectangle {
                    x: polaritySwitch.width - width
                    y: (polaritySwitch.height - height) / 2
                    implicitWidth: 52
                    implicitHeight: 32
                    radius: 16
                    color: polaritySwitch.checked ? Scheme.primary : Scheme.surfaceVariant
                    border.width: polaritySwitch.checked ? 0 : 2
                    border.color: Scheme.outline
                    Rectangle {
                        readonly property real size: polaritySwitch.checked || polaritySwitch.pressed ? 24 : 16
                        width: size
                        height: size
                        radius: size / 2
                        anchors.verticalCenter: parent.verticalCenter
                        x: polaritySwitch.checked ? parent.width - width - 4 : 8 - (size - 16) / 2
                        color: polaritySwitch.checked ? Scheme.textOnPrimary : Scheme.outline
                        Behavior on x { NumberAnimation { duration: 120 } }
                    }
                }
                contentItem: null
            }
        }
    }

    ListView {
        objectName: "infoList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 8
        model: settingsPage.homeState.infoLines
        delegate: InfoCard {
            width: ListView.view.width
        }
    }
}
