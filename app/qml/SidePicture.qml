import QtQuick

// The side picture of a lobby entry by its picture name ("side_rkka" or "side_germany"), drawn
// by the program's picture provider.
Image {
    id: p
    property real u: 1
    property string sprite: ""
    source: sprite !== "" ? "image://art/" + sprite : ""
    sourceSize: Qt.size(width, height)
    fillMode: Image.PreserveAspectFit
    smooth: true
}
