import QtQuick

// One entry of the lobby list or of the saved games: the side picture and the caption. A caption
// of several lines is laid out as a grid, its tab-separated parts in columns; the parts of a
// one-line caption stand one under the other. Tapping it calls tapped() when enabled.
Rectangle {
    id: e
    property real u: 1
    property var entry: ({})
    property bool enabled_: true
    signal tapped()
    // A narrow entry (a large interface scale, an upright window) stacks the columns too.
    readonly property bool tabular: (entry.lines || 1) > 1 && width >= 1000 * u
    readonly property int columns: tabular ? Math.max(1, entry.columns || 1) : 1
    // One under the other: the cells without the padding of empty ones.
    readonly property var cells: tabular ? (entry.cells || [])
                                      : (entry.cells || []).filter(function (c) { return c !== "" })
    implicitHeight: Math.max(pic.height, grid.implicitHeight) + 36 * u
    radius: 16 * u
    color: !enabled_ ? "#3a4047" : area.pressed ? "#5a4a2a" : "#3d4856"
    border.color: enabled_ ? "#8c7440" : "#4c535b"
    border.width: 3 * u
    SidePicture {
        id: pic
        u: e.u
        anchors.left: parent.left
        anchors.leftMargin: 18 * e.u
        anchors.verticalCenter: parent.verticalCenter
        width: 88 * e.u
        height: 88 * e.u
        sprite: e.entry.sprite || ""
        visible: e.entry.pictureShown === true
        opacity: e.enabled_ ? 1 : 0.5
    }
    Grid {
        id: grid
        anchors.left: pic.right
        anchors.leftMargin: 28 * e.u
        anchors.right: parent.right
        anchors.rightMargin: 24 * e.u
        anchors.verticalCenter: parent.verticalCenter
        columns: e.columns
        columnSpacing: 48 * e.u
        rowSpacing: 6 * e.u
        Repeater {
            model: e.cells
            Text {
                required property string modelData
                required property int index
                text: modelData
                textFormat: Text.PlainText
                // The first column takes at most 38% of the width, the others share the rest.
                width: Math.min(implicitWidth,
                                e.columns === 1 ? grid.width
                                : index % e.columns === 0 ? grid.width * 0.38
                                : (grid.width * 0.62 - grid.columnSpacing * (e.columns - 1)) / (e.columns - 1))
                // In one column a long part wraps instead.
                elide: e.tabular ? Text.ElideRight : Text.ElideNone
                wrapMode: e.tabular ? Text.NoWrap : Text.Wrap
                color: !e.enabled_ ? "#8b949c" : index % e.columns === 0 ? "#f1e6cc" : "#c9d3dc"
                font.pixelSize: 34 * e.u
                font.bold: index === 0
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: e.enabled_
        onClicked: e.tapped()
    }
}
