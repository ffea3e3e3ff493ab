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
    // Where the thumbnail is decoded: the home screen state's pool.
    property QtObject decoding

    signal tapped()

    objectName: "entryCard" + position
    implicitHeight: Math.max(thumbnail.height, text.implicitHeight) + 2 * panel.padding

    // At most `count` characters of `whole`, ending with the cut mark when that cuts it: a text
    // item takes all of its text apart at every layout however little of it shows, and a
    // description may hold 64 KiB.
    function shownPart(whole: string, count: int): string {
        if (whole.length <= count)
            return whole
        const end = whole.charCodeAt(count - 1) >= 0xD800 && whole.charCodeAt(count - 1) < 0xDC00
            ? count - 1 : count  // never half of a character outside the basic plane
        return whole.slice(0, end) + "\u2026"
    }
    // The most characters a line of the text column can hold: few characters are narrower
    // than a fifth of the font's size.
    function charactersPerLine(font: font): int {
        const width = panel.width - 2 * panel.padding - card.thumbnailWidth - row.spacing
        return Math.max(1, Math.ceil(width / (0.2 * font.pixelSize)) + 1)
    }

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
            id: row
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
                decoding: card.decoding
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
                    text: card.shownPart(card.title, card.charactersPerLine(font))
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
                    text: card.shownPart(card.content,
                                         maximumLineCount * card.charactersPerLine(font))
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
