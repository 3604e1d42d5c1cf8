import QtQuick

// The left of the lobby: the two tabs, a new game as either side (panCreate) or the saved games
// of this device (panLoad), each row with its delete button.
Item {
    id: g
    property real u: 1
    property var lobby: ({})
    property bool route: false
    readonly property var input: device.lobbyInput
    Row {
        id: tabs
        spacing: 20 * g.u
        LobbyTab {
            objectName: "btnCreateShow"
            u: g.u
            width: (g.width - tabs.spacing) / 2
            text: "Новая игра"
            selected: g.lobby.panCreate === true
            onClicked: g.input.press("btnCreateShow")
        }
        LobbyTab {
            objectName: "btnLoadShow"
            u: g.u
            width: (g.width - tabs.spacing) / 2
            text: "Сохранённые игры"
            selected: g.lobby.panLoad === true
            onClicked: g.input.press("btnLoadShow")
        }
    }
    Rectangle {
        anchors.top: tabs.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: "#333c47"
        radius: 16 * g.u
        Column {
            anchors.centerIn: parent
            width: parent.width - 80 * g.u
            // In a low panel (a large interface scale on a phone) the buttons are lower and
            // closer; what is still too tall is shrunk to the panel.
            readonly property bool tight: parent.height - 40 * g.u < 640 * g.u
            spacing: (tight ? 16 : 40) * g.u
            visible: g.lobby.panCreate === true
            scale: Math.min(1, (parent.height - 40 * g.u) / Math.max(1, implicitHeight))
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: g.route ? "Выберите сторону"
                              : "Сервисы лобби не настроены"
                color: g.route ? "#c9d3dc" : "#8e99a4"
                font.pixelSize: 38 * g.u
            }
            LobbySideButton {
                objectName: "btnCreateLobbyRKKA"
                u: g.u
                width: parent.width
                rkka: true
                compact: parent.tight
                subtitle: "Создать игру"
                text: "за РККА"
                enabled_: g.route
                onClicked: g.input.press("btnCreateLobbyRKKA")
            }
            LobbySideButton {
                objectName: "btnCreateLobbyGermany"
                u: g.u
                width: parent.width
                rkka: false
                compact: parent.tight
                subtitle: "Создать игру"
                text: "за вермахт"
                enabled_: g.route
                onClicked: g.input.press("btnCreateLobbyGermany")
            }
            // Alone against the computer, with no services needed: its choice opens over the
            // lobby.
            Btn {
                objectName: "btnComputer"
                u: g.u
                width: parent.width
                text: "Игра с компьютером"
                height: (parent.tight ? 100 : 120) * g.u
                quiet: true
                onClicked: computer.open(true)
            }
        }
        Item {
            anchors.fill: parent
            anchors.margins: 24 * g.u
            visible: g.lobby.panLoad === true
            Text {
                anchors.centerIn: parent
                visible: (g.lobby.saved || []).length === 0
                text: "Сохранённых игр нет"
                color: "#8e99a4"
                font.pixelSize: 38 * g.u
            }
            ListView {
                anchors.fill: parent
                clip: true
                spacing: 16 * g.u
                boundsBehavior: Flickable.StopAtBounds
                model: g.lobby.saved || []
                delegate: Item {
                    id: row
                    required property var modelData
                    width: ListView.view.width
                    height: entry.implicitHeight
                    LobbyEntry {
                        id: entry
                        objectName: "loadEntry" + row.modelData.index
                        anchors.left: parent.left
                        anchors.right: del.left
                        anchors.rightMargin: 16 * g.u
                        u: g.u
                        entry: row.modelData
                        enabled_: g.route
                        onTapped: g.input.tapSaved(row.modelData.index)
                    }
                    Rectangle {
                        id: del
                        objectName: "deleteButton" + row.modelData.index
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 120 * g.u
                        height: entry.height
                        radius: 16 * g.u
                        color: delArea.pressed ? "#6e2a22" : "#8e3a2e"
                        border.color: "#2a1512"
                        border.width: 3 * g.u
                        visible: row.modelData.deleteShown === true
                        Text {
                            anchors.centerIn: parent
                            text: "✕"
                            color: "#f4e6dc"
                            font.pixelSize: 56 * g.u
                            font.bold: true
                        }
                        MouseArea {
                            id: delArea
                            anchors.fill: parent
                            onClicked: g.input.deleteSaved(row.modelData.index)
                        }
                    }
                }
            }
        }
    }
}
