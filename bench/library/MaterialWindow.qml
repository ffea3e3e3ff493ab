import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The stack the program draws with and nothing of its own: a Material-style application window of
// the program's size with one label, to tell the stack's own start-up from the program's.
ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    Material.theme: Material.Light

    Label {
        text: "Tessaron"
    }
}
