import QtQuick
import Talver.Art

// The text-entry window at the end of a match: the prompt, the input and the button.
Item {
    id: s
    property real u: 1
    readonly property var d: device.finalDialog
    visible: d.shown === true
    opacity: d.opacity !== undefined ? d.opacity : 0
    Rectangle { anchors.fill: parent; color: "#000000"; opacity: 0.5; MouseArea { anchors.fill: parent } }
    Rectangle {
        anchors.centerIn: parent
        width: Math.min(1500 * s.u, parent.width - 60 * s.u)
        height: 720 * s.u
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
            id: prompt
            anchors.left: portrait.right; anchors.right: parent.right
            anchors.top: parent.top; anchors.margins: 50 * s.u
            wrapMode: Text.Wrap
            textFormat: Text.RichText
            text: s.d.text || ""
            color: "#1e1a14"
            font.pixelSize: 42 * s.u
        }
        Rectangle {
            anchors.left: portrait.right; anchors.right: parent.right; anchors.margins: 50 * s.u
            anchors.bottom: button.top; anchors.bottomMargin: 40 * s.u
            height: 120 * s.u; radius: 10 * s.u
            color: "#ffffff"; border.color: "#b08a3c"; border.width: 3 * s.u
            TextInput {
                anchors.fill: parent; anchors.margins: 20 * s.u
                verticalAlignment: TextInput.AlignVCenter
                font.pixelSize: 48 * s.u
                text: s.d.input || ""
                onTextEdited: device.setFinalText(text)
                // Out of sight, it gives up the focus, so that its cursor stops blinking.
                onVisibleChanged: if (!visible) focus = false
            }
        }
        Btn {
            id: button
            u: s.u
            anchors.bottom: parent.bottom; anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottomMargin: 40 * s.u
            text: "Отправить"
            enabled_: s.d.enabled === true
            onClicked: device.finalConfirm()
        }
    }
}
