import QtQuick
import Talver.Art

// The side picture of a lobby entry, by its picture name ("side_rkka" or "side_germany"): the
// side's round badge drawn by app/art.
ArtItem {
    id: p
    property real u: 1
    property string sprite: ""
    readonly property bool rkka: sprite === "side_rkka"
    name: p.rkka ? "side_rkka" : "side_germany"
}
