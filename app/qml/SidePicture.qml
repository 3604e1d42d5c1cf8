import QtQuick

// The side picture of a lobby entry, by its picture name ("side_rkka" or "side_germany"): the
// side's round badge drawn by app/art.
Image {
    id: p
    property real u: 1
    property string sprite: ""
    readonly property bool rkka: sprite === "side_rkka"
    fillMode: Image.PreserveAspectFit
    source: "image://art/" + (p.rkka ? "side_rkka" : "side_germany")
    sourceSize: Qt.size(width, height)
}
