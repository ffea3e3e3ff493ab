pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vemradyne.Home

// One library entry's card: thumbnail, title and description; the playing badge over its lower
// right corner while it plays. A tap anywhere on it asks for its waveform to be sent.
Item {
    id: card

    required property string title
    required property string content
    required property string image
    required property int position
    property real thumbnailWidth
    // The height of the screen's list: the text never makes the card taller than that.
    property real maximumHeight
    property bool playing

    signal tapped()

    objectName: "entryCard" + position
    implicitHeight: Math.max(thumbnail.height, text.implicitHeight) + 2 * panel.padding

    Rectangle {
        id: panel
        objectName: "cardPanel"

        readonly property real padding: 12

        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        radius: 12
        color: Scheme.cardBackground

        RowLayout {
            anchors.fill: parent
            anchors.margins: panel.padding
            spacing: 16

            RoundedPicture {
                id: thumbnail
                objectName: "thumbnail" + card.position
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: card.thumbnailWidth
                Layout.preferredHeight: card.thumbnailWidth * aspectRatio
                path: card.image
                radius: 10
            }

            ColumnLayout {
                id: text
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 4

                // Title and description come from files anyone may upload: drawn as plain
                // text, a tag in them is shown as written, never styled or fetched.
                Text {
                    id: title
                    objectName: "cardTitle" + card.position
                    Layout.fillWidth: true
                    text: card.title
                    textFormat: Text.PlainText
                    font.pixelSize: 24
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Scheme.textOnSurface
                }
                Text {
                    id: content
                    objectName: "cardContent" + card.position
                    Layout.fillWidth: true
                    text: card.content
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: Font.Normal
                    wrapMode: Text.Wrap
                    // As many lines as fit on the screen below the title, the last one elided:
                    // a description of thousands of lines is laid out no further than that.
                    maximumLineCount: Math.max(1, Math.floor(
                        (card.maximumHeight - 2 * panel.padding - title.height - text.spacing)
                        / contentMetrics.lineSpacing))
                    elide: Text.ElideRight
                    color: Scheme.textOnSurfaceVariant

                    FontMetrics {
                        id: contentMetrics
                        font: content.font
                    }
                }
            }
        }
    }

    PlayingBadge {
        id: badge
        objectName: "playingBadge"
        visible: card.playing
        diameter: 50
        // The circle sits 10 in from the card's right and bottom edges.
        anchors.right: panel.right
        anchors.bottom: panel.bottom
        anchors.rightMargin: 10 - badge.shadowMargin
        anchors.bottomMargin: 10 - badge.shadowMargin
    }

    TapHandler {
        onTapped: card.tapped()
    }
}
