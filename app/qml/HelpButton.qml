import QtQuick

// The round "?" at the right end of the main screen's top bar: it opens the rules and the map's
// legend.
Rectangle {
    id: b
    objectName: "btnHelp"
    property real u: 1
    signal clicked()
    anchors.right: parent.right
    anchors.top: parent.top
    anchors.rightMargin: 24 * u
    anchors.topMargin: 8 * u
    width: 104 * u
    height: 104 * u
    radius: width / 2
    color: area.pressed ? "#8a6a2a" : "#b08a3c"
    border.color: "#2a2114"
    border.width: 3 * u
    Text {
        anchors.centerIn: parent
        text: "?"
        color: "#1b1408"
        font.pixelSize: 60 * b.u
        font.bold: true
    }
    MouseArea { id: area; anchors.fill: parent; onClicked: b.clicked() }
}
