import QtQuick

// The odds of the battle being prepared: the column that applies and, for each outcome, its
// chance as a figure and a bar (the attackers' loss in the aggressor's colour).
Rectangle {
    id: p
    property real u: 1
    property var odds: ({})
    // Only the column and the chances, without the lines that explain the column: where room
    // is short.
    property bool compact: false
    visible: odds.shown === true
    width: 600 * u
    height: col.height + 32 * u
    radius: 14 * u
    color: "#e61d2329"
    border.color: "#8f7d55"
    border.width: 2 * u
    Column {
        id: col
        x: 24 * p.u
        y: 16 * p.u
        width: p.width - 48 * p.u
        spacing: 2 * p.u
        Text {
            width: col.width
            wrapMode: Text.WordWrap
            text: "Шансы боя" + (p.odds.column ? " · колонка " + p.odds.column : "")
            color: "#f1e6cc"; font.pixelSize: 34 * p.u; font.bold: true
        }
        Repeater {
            model: p.compact ? [] : p.odds.lines || []
            Text {
                width: col.width
                text: modelData
                wrapMode: Text.WordWrap
                color: "#d8cfb8"
                font.pixelSize: 25 * p.u
            }
        }
        Item { width: 1; height: 4 * p.u }
        Repeater {
            model: p.odds.rows || []
            Item {
                width: col.width
                height: 36 * p.u
                // The chance as a strip under the row, the whole width being certainty.
                Rectangle {
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 6 * p.u
                    radius: 3 * p.u
                    color: "#3a434d"
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    width: parent.width * modelData.share
                    height: 6 * p.u
                    radius: 3 * p.u
                    color: modelData.attacker ? "#d0705f" : "#9fc07a"
                }
                Text {
                    anchors.left: parent.left
                    anchors.top: parent.top
                    text: modelData.label
                    color: modelData.attacker ? "#ffb09c" : "#f4ecd8"
                    font.pixelSize: 27 * p.u
                }
                Text {
                    anchors.right: parent.right
                    anchors.top: parent.top
                    text: modelData.percent
                    color: modelData.attacker ? "#ffb09c" : "#f4ecd8"
                    font.pixelSize: 27 * p.u
                    font.bold: true
                }
            }
        }
    }
}
