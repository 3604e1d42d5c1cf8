import QtQuick

// A tab of the lobby's left side: the panel it shows is selected.
Rectangle {
    id: t
    property real u: 1
    property alias text: label.text
    property bool selected: false
    signal clicked()
    height: 120 * u
    radius: 16 * u
    color: selected ? "#333c47" : area.pressed ? "#2a3139" : "#232a32"
    Rectangle {
        // Squares the lower corners of a selected tab into its panel.
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.radius
        color: parent.color
        visible: t.selected
    }
    Rectangle {
        // The selected tab's mark along its top.
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14 * t.u
        anchors.topMargin: 0
        height: 6 * t.u
        color: "#b08a3c"
        visible: t.selected
    }
    Text {
        id: label
        anchors.centerIn: parent
        width: parent.width - 40 * t.u
        horizontalAlignment: Text.AlignHCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 24 * t.u
        color: t.selected ? "#f1e6cc" : "#9aa6b2"
        font.pixelSize: 34 * t.u
    }
    MouseArea { id: area; anchors.fill: parent; onClicked: t.clicked() }
}
