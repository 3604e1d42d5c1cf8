import QtQuick
import Talver
import Talver.Art

// The battle report over the map, with its fade: the portrait of the player's general, the
// report typing itself out line by line with the pictures of the pieces (before and after, the
// grid of the attacking pieces), kept scrolled to its newest line, and the close button. The
// pieces its lines name are framed on the map; while the player holds such a line, the report
// turns see-through so that the map and the frames show.
Item {
    id: s
    objectName: "reportWindow"
    property real u: 1
    property bool peek: false
    // The height of the main screen's top bar (0 while it is not known).
    property real barHeight: 0
    // A report belongs to the map screen: left open when the match ends, it stays out of the lobby.
    visible: report.shown && device.screen === "main"
    opacity: report.opacity

    // The map stays in sight behind the report but takes no input while it is open.
    Rectangle { anchors.fill: parent; color: "#000000"; opacity: s.peek ? 0 : 0.35; MouseArea { anchors.fill: parent } }

    // Upright (a phone held upright) the portrait stands at the top left with the note beside
    // it, the lines take the panel's width under them and the close button its foot.
    readonly property bool upright: height > width

    Rectangle {
        id: panel
        opacity: s.peek ? 0.15 : 1
        // Below the head-up display's top bar, so who acts and the turn stay in sight.
        readonly property real topGap: s.barHeight > 0 ? s.barHeight + 16 * s.u
                                                       : (s.upright ? 230 : 136) * s.u
        anchors.horizontalCenter: parent.horizontalCenter
        width: s.upright ? parent.width - 48 * s.u : Math.min(parent.width - 120 * s.u, 1800 * s.u)
        height: Math.min(parent.height - topGap - 24 * s.u, (s.upright ? 2400 : 1500) * s.u)
        y: topGap + (parent.height - topGap - 24 * s.u - height) / 2
        radius: 22 * s.u
        color: "#efe6d2"
        border.color: "#6b5427"
        border.width: 6 * s.u

        // Landscape, the portrait and the close button under it share a column at the left; the
        // portrait leaves the button its room.
        Item {
            id: side
            anchors.left: parent.left; anchors.top: parent.top; anchors.margins: 40 * s.u
            width: (s.upright ? 180 : 300) * s.u
            height: s.upright ? 240 * s.u
                              : Math.max(0, Math.min(400 * s.u, parent.height - 110 * s.u - close.height))
        }
        ArtItem {
            id: portrait
            anchors.top: side.top; anchors.horizontalCenter: side.horizontalCenter
            height: side.height
            width: Math.min(side.width, height * 0.75)
            name: report.rkka ? "general-rkka" : "general-germany"
        }

        // How to see the piece a line names: beside the portrait, landscape under the lines.
        Text {
            id: note
            objectName: "reportNote"
            visible: report.named
            anchors.left: s.upright ? side.right : flick.left
            anchors.leftMargin: s.upright ? 40 * s.u : 0
            anchors.right: parent.right; anchors.rightMargin: 50 * s.u
            anchors.verticalCenter: s.upright ? side.verticalCenter : undefined
            anchors.bottom: s.upright ? undefined : parent.bottom
            anchors.bottomMargin: 36 * s.u
            wrapMode: Text.Wrap
            text: "Удерживайте строку с номером фишки, чтобы увидеть её на карте."
            color: "#6b5427"
            font.pixelSize: (s.upright ? 34 : 30) * s.u
            font.italic: true
        }

        Flickable {
            id: flick
            objectName: "reportText"
            anchors.left: s.upright ? parent.left : side.right
            anchors.leftMargin: 40 * s.u
            anchors.right: parent.right; anchors.rightMargin: 50 * s.u
            anchors.top: s.upright ? side.bottom : parent.top; anchors.topMargin: 40 * s.u
            anchors.bottom: s.upright ? close.top : note.visible ? note.top : parent.bottom
            anchors.bottomMargin: (s.upright || !note.visible ? 40 : 20) * s.u
            clip: true
            contentWidth: width
            contentHeight: rows.height
            boundsBehavior: Flickable.StopAtBounds
            // The newest line stays in view while the report types.
            onContentHeightChanged: contentY = Math.max(0, contentHeight - height)

            Column {
                id: rows
                width: flick.width
                spacing: 10 * s.u
                Repeater {
                    model: report.entries
                    delegate: Item {
                        id: row
                        required property string kind
                        required property string text
                        required property bool typing
                        required property int token
                        required property bool leftHalf
                        required property bool rightHalf
                        required property bool crossed
                        required property bool escaped
                        required property var cells
                        required property int named
                        readonly property real pictureHeight: (s.upright ? 140 : 165) * s.u
                        width: rows.width
                        height: kind === "grid" ? grid.height
                              : kind === "piece" ? Math.max(pictureHeight, line.implicitHeight)
                              : line.implicitHeight

                        ReportPieceItem {
                            id: picture
                            visible: row.kind === "piece"
                            anchors.verticalCenter: parent.verticalCenter
                            height: row.pictureHeight
                            width: visible ? height * 2.7 : 0
                            token: row.token
                            leftHalf: row.leftHalf
                            rightHalf: row.rightHalf
                            crossed: row.crossed
                            escaped: row.escaped
                        }
                        Text {
                            id: line
                            visible: row.kind !== "grid"
                            anchors.left: picture.right
                            anchors.leftMargin: row.kind === "piece" ? 30 * s.u : 0
                            anchors.right: parent.right
                            anchors.verticalCenter: row.kind === "piece" ? parent.verticalCenter : undefined
                            wrapMode: Text.Wrap
                            textFormat: Text.RichText
                            color: "#1e1a14"
                            font.pixelSize: 40 * s.u
                            text: row.text + (row.typing ? "<font color=\"#8a6a2a\">▌</font>" : "")
                        }
                        MouseArea {
                            objectName: "reportPeek"
                            anchors.fill: parent
                            enabled: row.named > 0
                            onPressedChanged: {
                                s.peek = pressed
                                device.peekPiece(pressed ? row.named : 0)
                            }
                        }
                        Flow {
                            id: grid
                            visible: row.kind === "grid"
                            width: parent.width
                            height: visible ? implicitHeight : 0
                            spacing: 16 * s.u
                            Repeater {
                                model: row.kind === "grid" ? row.cells : []
                                ReportPieceItem {
                                    required property var modelData
                                    single: true
                                    width: 150 * s.u; height: 150 * s.u
                                    token: modelData.token
                                    leftHalf: modelData.half
                                }
                            }
                        }
                    }
                }
            }
        }

        // A shade at the top edge while earlier lines are scrolled out of sight.
        Rectangle {
            anchors.left: flick.left; anchors.right: flick.right; anchors.top: flick.top
            height: 60 * s.u
            visible: flick.contentY > 1
            gradient: Gradient {
                GradientStop { position: 0; color: "#efe6d2" }
                GradientStop { position: 1; color: "#00efe6d2" }
            }
        }

        Btn {
            id: close
            objectName: "reportClose"
            u: s.u
            // Under the portrait, so the report keeps the panel's whole height; upright, along
            // the panel's foot within reach of the thumb.
            anchors.bottom: parent.bottom; anchors.bottomMargin: 40 * s.u
            anchors.left: parent.left; anchors.leftMargin: 40 * s.u
            width: s.upright ? parent.width - 80 * s.u : side.width
            height: (s.upright ? 140 : 120) * s.u
            text: "Закрыть"
            onClicked: report.close()
        }
    }
}
