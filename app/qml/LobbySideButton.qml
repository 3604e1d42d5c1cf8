import QtQuick

// A large button that opens a new game as one side: the side picture beside its label, under
// a smaller line.
Rectangle {
    id: b
    property real u: 1
    property alias text: label.text
    property alias subtitle: sub.text
    property bool rkka: true
    property bool enabled_: true
    // Lower, with smaller words, in a low panel.
    property bool compact: false
    signal clicked()
    height: (compact ? 120 : 170) * u
    radius: 18 * u
    color: !enabled_ ? "#3a4047" : area.pressed ? "#8a6a2a" : "#b08a3c"
    border.color: "#2a2114"
    border.width: 3 * u
    SidePicture {
        id: pic
        u: b.u
        anchors.left: parent.left
        anchors.leftMargin: 24 * b.u
        anchors.verticalCenter: parent.verticalCenter
        width: (b.compact ? 90 : 122) * b.u
        height: width
        sprite: b.rkka ? "side_rkka" : "side_germany"
        opacity: b.enabled_ ? 1 : 0.45
    }
    Column {
        anchors.left: pic.right
        anchors.leftMargin: 36 * b.u
        anchors.verticalCenter: parent.verticalCenter
        Text {
            id: sub
            color: b.enabled_ ? "#3b2c10" : "#6a7178"
            font.pixelSize: (b.compact ? 30 : 34) * b.u
        }
        Text {
            id: label
            color: b.enabled_ ? "#1b1408" : "#7d858d"
            font.pixelSize: (b.compact ? 46 : 54) * b.u
            font.bold: true
        }
    }
    MouseArea { id: area; anchors.fill: parent; enabled: b.enabled_; onClicked: b.clicked() }
}
