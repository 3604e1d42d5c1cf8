import QtQuick

// The side picture of a lobby entry, by its picture name ("side_rkka" or "side_germany"): for
// now a drawn badge in the side's colour with its sign. The side pictures replace this item.
Rectangle {
    id: p
    property real u: 1
    property string sprite: ""
    readonly property bool rkka: sprite === "side_rkka"
    radius: 12 * u
    color: rkka ? "#a8362a" : "#56616b"
    border.color: rkka ? "#e0b050" : "#c9ced3"
    border.width: 3 * u
    Text {
        anchors.centerIn: parent
        text: p.rkka ? "★" : "✠"
        color: p.rkka ? "#f2cf5b" : "#f1f1ec"
        font.pixelSize: Math.min(p.width, p.height) * 0.62
    }
}
