import QtQuick
import Talver.Art

// The question and message window with its fade: the text, "yes" and, for questions, "no".
Item {
    id: s
    property real u: 1
    readonly property var d: device.dialog
    // A question about a piece stands on the other half of the view, the piece's mark in sight.
    readonly property real pieceX: d.pieceX !== undefined ? d.pieceX : -1
    readonly property bool aside: pieceX >= 0
    visible: d.shown === true
    opacity: d.opacity !== undefined ? d.opacity : 0
    Rectangle { anchors.fill: parent; color: "#000000"; opacity: s.aside ? 0.15 : 0.5; MouseArea { anchors.fill: parent } }
    // Upright, the question stands on the other half from top to bottom instead.
    readonly property bool upright: height > width
    readonly property real pieceY: d.pieceY !== undefined ? d.pieceY : 0.5
    Rectangle {
        y: s.aside && s.upright ? (s.pieceY < 0.5 ? 0.75 : 0.25) * parent.height - height / 2
                                : (parent.height - height) / 2
        x: s.aside && !s.upright ? (s.pieceX < 0.5 ? 0.75 : 0.25) * parent.width - width / 2 : (parent.width - width) / 2
        width: s.aside && !s.upright ? Math.min(1500 * s.u, parent.width / 2 - 60 * s.u)
                                     : Math.min(1500 * s.u, parent.width - 60 * s.u)
        height: Math.max(540 * s.u, text.implicitHeight + 300 * s.u)
        radius: 22 * s.u
        color: "#efe6d2"
        border.color: "#6b5427"
        border.width: 6 * s.u
        ArtItem {
            id: portrait
            anchors.left: parent.left; anchors.top: parent.top; anchors.margins: 40 * s.u
            width: 240 * s.u; height: 320 * s.u
            name: s.d.rkka === true ? "general-rkka" : "general-germany"
        }
        Text {
            id: text
            anchors.left: portrait.right; anchors.right: parent.right
            anchors.top: parent.top; anchors.margins: 40 * s.u
            wrapMode: Text.Wrap
            textFormat: Text.RichText
            text: s.d.text || ""
            color: "#1e1a14"
            font.pixelSize: 42 * s.u
        }
        Row {
            anchors.bottom: parent.bottom; anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottomMargin: 40 * s.u
            spacing: 60 * s.u
            Btn { objectName: "dialogYes"; u: s.u; text: s.d.hasNo ? "Да" : "OK"; onClicked: device.answer(true) }
            Btn { objectName: "dialogNo"; u: s.u; text: "Нет"; visible: s.d.hasNo === true; onClicked: device.answer(false) }
        }
    }
}
