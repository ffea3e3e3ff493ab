pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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

        RowLayout {
            id: polarity
            anchors.fill: parent
            anchors.margins: 12
            anchors.leftMargin: 16

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    text: "负极性输出"
                    font.pixelSize: 20
                    color: Scheme.onSurface
                }
                Label {
                    text: "所有输出为负脉冲。"
                    font.pixelSize: 16
                    color: Scheme.onSurfaceVariant
                }
            }
            Switch {
                objectName: "polaritySwitch"
                checked: settingsPage.homeState.neg
                Material.accent: Scheme.primary
                onToggled: settingsPage.homeState.setNegativePolarity(checked)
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
