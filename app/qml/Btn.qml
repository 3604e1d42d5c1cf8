import QtQuick

// A push button: shown and enabled as its button in the view model says.
Rectangle {
    id: b
    property real u: 1
    property alias text: label.text
    property bool enabled_: true
    // A quiet button: an action away from the course of play (leaving), drawn in dark.
    property bool quiet: false
    signal clicked()
    implicitWidth: Math.max(300 * u, label.implicitWidth + 80 * u)
    implicitHeight: 120 * u
    radius: 14 * u
    color: !enabled_ ? "#59616a" : quiet ? (area.pressed ? "#1d2329" : "#3a434d")
                                         : area.pressed ? "#8a6a2a" : "#b08a3c"
    border.color: "#2a2114"
    border.width: 3 * u
    Text {
        id: label
        anchors.centerIn: parent
        color: !b.enabled_ ? "#2b2f33" : b.quiet ? "#f1e6cc" : "#1b1408"
        font.pixelSize: 42 * b.u
        font.bold: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: b.enabled_
        onClicked: b.clicked()
    }
}
