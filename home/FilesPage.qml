pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vemradyne.Home

// The library as a scrolling column of cards. While a waveform plays, only its card is listed,
// with the playing badge.
ListView {
    id: filesPage

    required property MyHomeStateBuilder homeState
    // Read once per drawing of the page, for every card.
    readonly property real thumbnailWidth: Math.min(0.33 * width, 640)

    objectName: "filesPage"
    clip: true
    spacing: 8
    topMargin: 8
    bottomMargin: 8
    model: homeState.files
    ScrollBar.vertical: ScrollBar {}

    // Until the library is read, the page shows that the program is starting.
    BusyIndicator {
        objectName: "startingIndicator"
        parent: filesPage
        anchors.centerIn: parent
        running: filesPage.homeState.scanning
        visible: running
    }

    // Once the library is read and holds no card, the page says where waveform files go.
    EmptyLibraryNote {
        objectName: "emptyLibraryNote"
        parent: filesPage
        anchors.fill: parent
        visible: filesPage.homeState.libraryEmpty
        homeState: filesPage.homeState
    }

    delegate: EntryCard {
        width: ListView.view.width
        thumbnailWidth: filesPage.thumbnailWidth
        decoding: filesPage.homeState.pictureDecoding
        maximumHeight: filesPage.height - filesPage.topMargin - filesPage.bottomMargin
        // The index is a 64-bit integer, a type that the linter of Qt 6.4 does not know.
        playing: filesPage.homeState.playingIndex === position  // qmllint disable type
        onTapped: filesPage.homeState._onCardTapped(position)
    }
}
