import QtQuick

// The minimal window with one line of text in the system's default font: what a program pays for
// drawing any text at all, before any control or face of its own.
Window {
    width: 1280
    height: 800
    visible: true
    color: "#fdfcf4"

    Text {
        text: "Tessaron"
    }
}
