import QtQuick

// The least a Qt Quick program shows: a plain window of the program's size.
Window {
    width: 1280
    height: 800
    visible: true
    color: "#fdfcf4"
}
