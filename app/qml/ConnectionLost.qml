import QtQuick

// The link to the other player: while it is lost, the map is shaded and takes no input, a panel
// tells the time left to restore it and offers to leave for the lobby; once it is back, a short
// notice at the top.
Item {
    id: s
    property real u: 1
    readonly property var c: device.connection
    Rectangle {
        anchors.fill: parent
        visible: s.c.lost === true
        color: "#000000"
        opacity: 0.55
        MouseArea { anchors.fill: parent }
    }
    Rectangle {
        objectName: "connectionLost"
        visible: s.c.lost === true
        anchors.centerIn: parent
        width: Math.min(1500 * s.u, s.width - 60 * s.u)
        height: lostText.implicitHeight + giveUp.height + 160 * s.u
        radius: 22 * s.u
        color: "#efe6d2"
        border.color: "#6b5427"
        border.width: 6 * s.u
        Text {
            id: lostText
            anchors.left: parent.left; anchors.right: parent.right
            anchors.top: parent.top; anchors.margins: 60 * s.u
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: s.c.text || ""
            color: "#1e1a14"
            font.pixelSize: 50 * s.u
        }
        Btn {
            id: giveUp
            objectName: "giveUp"
            u: s.u
            quiet: true
            anchors.bottom: parent.bottom; anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottomMargin: 50 * s.u
            text: s.c.giveUp || ""
            onClicked: device.press("btnGiveUp")
        }
    }
    Rectangle {
        objectName: "connectionResumed"
        visible: s.c.lost !== true && (s.c.notice || "") !== ""
        anchors.top: parent.top; anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 150 * s.u
        width: Math.min(resumedText.implicitWidth + 120 * s.u, s.width - 60 * s.u)
        height: resumedText.implicitHeight + 60 * s.u
        radius: 18 * s.u
        color: "#efe6d2"
        border.color: "#6b5427"
        border.width: 4 * s.u
        Text {
            id: resumedText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, s.width - 180 * s.u)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: s.c.notice || ""
            color: "#1e1a14"
            font.pixelSize: 44 * s.u
        }
    }
}
