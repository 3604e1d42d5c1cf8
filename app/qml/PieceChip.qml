import QtQuick
import Talver

// One chip of the aviation or the replacement panel: the piece's counter drawn as on the map,
// with a caption under it (the stars a replacement costs, or the kind of aircraft).
Rectangle {
    id: c
    property real u: 1
    property int token: 0
    property bool half: false
    property bool pressed: false
    property alias caption: label.text
    property alias captionSize: label.font.pixelSize
    width: 180 * u
    height: 200 * u
    radius: 14 * u
    color: pressed ? "#5a4a2c" : "#333b43"
    border.color: pressed ? "#f0d27a" : "#8f7d55"
    border.width: 3 * u

    // The piece item leaves a margin round the face for the map's shadow; the face itself is
    // about seven tenths of its height.
    ReportPieceItem {
        id: face
        single: true
        token: c.token
        leftHalf: c.half
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: -18 * c.u
        width: 196 * c.u
        height: 196 * c.u
    }
    Text {
        id: label
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 5 * c.u
        width: parent.width - 12 * c.u
        horizontalAlignment: Text.AlignHCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 18 * c.u
        elide: Text.ElideRight
        color: "#f3cf62"
        font.pixelSize: 36 * c.u
        font.bold: true
    }
}
