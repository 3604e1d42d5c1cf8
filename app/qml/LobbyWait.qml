import QtQuick

// The waiting panel over the lobby while a lobby is open or being joined: the notice, the date
// of the game being opened and the cancel button, which the screen hides for a while after a
// join. It takes every tap below it.
Item {
    id: w
    property real u: 1
    property var lobby: ({})
    visible: lobby.panWait === true
    Rectangle { anchors.fill: parent; color: "#000000"; opacity: 0.55; MouseArea { anchors.fill: parent } }
    Rectangle {
        // A panel of its own over the dimmed lobby.
        readonly property bool overlay: true
        anchors.centerIn: parent
        width: Math.min(1300 * w.u, parent.width - 60 * w.u)
        height: col.implicitHeight + 120 * w.u
        radius: 22 * w.u
        color: "#efe6d2"
        border.color: "#6b5427"
        border.width: 6 * w.u
        Column {
            id: col
            anchors.centerIn: parent
            width: parent.width - 120 * w.u
            spacing: 40 * w.u
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                // The dots not shown yet hold their room, so that the line keeps its size.
                textFormat: Text.StyledText
                text: "Ожидание второго игрока" + ".".repeat(dots.count)
                      + "<font color=\"#00000000\">" + ".".repeat(3 - dots.count) + "</font>"
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 12
                color: "#1e1a14"
                font.pixelSize: 54 * w.u
                font.bold: true
                // Three dots that come and go while the panel is shown, slowly: each step redraws
                // the window.
                Timer {
                    id: dots
                    property int count: 0
                    interval: 1500
                    repeat: true
                    running: w.visible
                    onTriggered: count = (count + 1) % 4
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: text !== ""
                wrapMode: Text.Wrap
                textFormat: Text.RichText
                text: w.lobby.gameDate || ""
                color: "#3a3328"
                font.pixelSize: 40 * w.u
            }
            Item {
                width: parent.width
                height: 120 * w.u
                Btn {
                    objectName: "btnCancelLobby"
                    anchors.centerIn: parent
                    u: w.u
                    width: 520 * w.u
                    text: "Отменить"
                    visible: w.lobby.cancelShown === true
                    onClicked: device.lobbyInput.press("btnCancelLobby")
                }
                Text {
                    anchors.centerIn: parent
                    visible: w.lobby.cancelShown !== true
                    text: "Соединение с игроком…"
                    color: "#5b5244"
                    font.pixelSize: 38 * w.u
                }
            }
        }
    }
}
