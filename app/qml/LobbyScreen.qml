import QtQuick

// The lobby: a new game as either side or a saved game to continue or delete (the two tabs on
// the left), the open lobbies of other players to join (right), the waiting panel over them,
// the direct panel while the Space key is held, the error line, the version and the quit
// button. What is shown is the lobby screen's view model; taps go to its input.
Rectangle {
    id: s
    property real u: 1
    readonly property var lobby: device.lobby
    readonly property var input: device.lobbyInput
    readonly property bool route: lobby.lobbyRoute === true
    readonly property bool upright: height > width
    color: "#2b3440"
    focus: visible
    onVisibleChanged: if (visible) forceActiveFocus()
    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat) s.input.holdSpace(true)
    }
    Keys.onReleased: function (event) {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat) s.input.holdSpace(false)
    }
    // A tap on the screen's background takes the keys back from the address field.
    MouseArea { anchors.fill: parent; onPressed: function (m) { s.forceActiveFocus(); m.accepted = false } }

    Text {
        id: head
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: 50 * s.u
        anchors.topMargin: 26 * s.u
        text: "Лобби"
        color: "#f1e6cc"
        font.pixelSize: 78 * s.u
        font.bold: true
    }
    Item {
        id: area
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 130 * s.u
        anchors.bottom: foot.top
        anchors.leftMargin: 50 * s.u
        anchors.rightMargin: 50 * s.u
        anchors.bottomMargin: 50 * s.u
        visible: s.lobby.panLobby === true
        // Upright, the new and saved games above the open games, each the width of the screen.
        LobbyGames {
            id: games
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: s.upright ? undefined : parent.bottom
            width: s.upright ? parent.width : 790 * s.u
            height: s.upright ? parent.height * 0.42 : undefined
            u: s.u
            lobby: s.lobby
            route: s.route
        }
        LobbyList {
            anchors.left: s.upright ? parent.left : games.right
            anchors.leftMargin: s.upright ? 0 : 50 * s.u
            anchors.right: parent.right
            anchors.top: s.upright ? games.bottom : parent.top
            anchors.topMargin: s.upright ? 40 * s.u : 0
            anchors.bottom: parent.bottom
            u: s.u
            lobby: s.lobby
            route: s.route
        }
    }
    LobbyComputer {
        anchors.fill: parent
        u: s.u
        visible: computer.shown && s.lobby.panDirect !== true
    }
    LobbyDirect {
        anchors.centerIn: area
        u: s.u
        upright: s.upright
        roomWidth: area.width
        roomHeight: area.height - 60 * s.u  // clear of the head's button when shrunk
        lobby: s.lobby
        visible: s.lobby.panDirect === true
    }

    // The foot: the version on the right (the music switch sits in the window's left corner).
    Item {
        id: foot
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 90 * s.u
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            // Only where a keyboard is usual: phones and tablets have no Space key to hold.
            visible: s.lobby.panDirect !== true && Qt.platform.os !== "android"
                     && Qt.platform.os !== "ios"
                     && (parent.width + implicitWidth) / 2 + 30 * s.u < version.x
            text: "Пробел: прямое соединение"
            color: "#6f7b87"
            font.pixelSize: 30 * s.u
        }
        Text {
            id: version
            anchors.right: parent.right
            anchors.rightMargin: 50 * s.u
            anchors.verticalCenter: parent.verticalCenter
            text: s.lobby.version || ""
            color: "#9aa6b2"
            font.pixelSize: 32 * s.u
        }
    }
    // The error and notice line, above everything but the dialogs.
    Rectangle {
        objectName: "txtError"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: foot.top
        anchors.bottomMargin: 10 * s.u
        width: Math.min(parent.width * 0.8, error.implicitWidth + 80 * s.u)
        height: error.implicitHeight + 40 * s.u
        radius: 14 * s.u
        color: "#e6231c17"
        border.color: "#c0573f"
        border.width: 3 * s.u
        visible: s.lobby.messageShown === true
        Text {
            id: error
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.parent.width * 0.8 - 80 * s.u)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.RichText
            text: s.lobby.message || ""
            color: "#ffb4a0"
            font.pixelSize: 40 * s.u
        }
    }
    LobbyWait { anchors.fill: parent; u: s.u; lobby: s.lobby }
    // Above the waiting panel: the player can always leave.
    Btn {
        objectName: "btnQuit"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 50 * s.u
        anchors.topMargin: 22 * s.u
        u: s.u
        width: 300 * s.u
        height: 110 * s.u
        text: "Выйти"
        onClicked: s.input.press("btnQuit")
    }

}
