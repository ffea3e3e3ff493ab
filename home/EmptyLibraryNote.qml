pragma ComponentBehavior: Bound
import QtQuick
import Vemradyne.Home

// What the Files page shows while the library holds no card: where waveform files go, and the
// upload page's addresses. Centred on the page; it scrolls when a machine has more addresses than
// the page has room for.
Flickable {
    id: note

    required property MyHomeStateBuilder homeState

    contentWidth: width
    contentHeight: Math.max(height, panel.height + 2 * panel.margin)
    interactive: contentHeight > height
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Rectangle {
        id: panel
        objectName: "emptyLibraryPanel"

        readonly property real margin: 8
        readonly property real padding: 20

        width: Math.min(note.width - 2 * margin, 720)
        height: lines.implicitHeight + 2 * padding
        x: (note.width - width) / 2
        y: (note.contentHeight - height) / 2
        radius: 12
        color: Scheme.surfaceVariant

        // Every line is plain text: the folder's path is the system's, and may hold anything.
        Column {
            id: lines
            x: panel.padding
            y: panel.padding
            width: panel.width - 2 * panel.padding
            spacing: 6

            Text {
                width: lines.width
                text: "The library is empty"
                textFormat: Text.PlainText
                font.pixelSize: 24
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                color: Scheme.textOnSurface
            }
            Text {
                width: lines.width
                visible: note.homeState.libraryFolder !== ""
                text: "Waveform files (NAME.bin) put in this folder show at the next start:"
                textFormat: Text.PlainText
                font.pixelSize: 18
                wrapMode: Text.Wrap
                color: Scheme.textOnSurfaceVariant
            }
            Text {
                objectName: "libraryFolder"
                width: lines.width
                visible: note.homeState.libraryFolder !== ""
                text: note.homeState.libraryFolder
                textFormat: Text.PlainText
                font.pixelSize: 20
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                color: Scheme.primary
            }
            Text {
                objectName: "uploadSentence"
                width: lines.width
                topPadding: 6
                text: !note.homeState.uploadServerListening
                    ? "Uploads are unavailable: the upload server is not running."
                    : note.homeState.uploadAddresses.length > 0
                        ? "Upload waveform files from a browser on the same network:"
                        : "Upload waveform files from a browser on the same network, once this machine has a network address."
                textFormat: Text.PlainText
                font.pixelSize: 18
                wrapMode: Text.Wrap
                color: Scheme.textOnSurfaceVariant
            }
            Repeater {
                model: note.homeState.uploadAddresses

                Text {
                    required property string modelData
                    required property int index

                    objectName: "uploadAddress" + index
                    width: lines.width
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    color: Scheme.primary
                }
            }
        }
    }
}
