import QtQuick

// The right of the lobby: the open lobbies of other players, each entry joining its lobby.
Rectangle {
    id: l
    property real u: 1
    property var lobby: ({})
    property bool route: false
    readonly property var entries: lobby.entries || []
    color: "#333c47"
    radius: 16 * u
    Text {
        id: title
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 30 * l.u
        text: "Открытые игры"
        color: "#f1e6cc"
        font.pixelSize: 46 * l.u
        font.bold: true
    }
    Text {
        anchors.centerIn: parent
        width: parent.width - 120 * l.u
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: l.entries.length === 0
        text: l.route ? "Открытых игр пока нет" : "Сервисы лобби не настроены:\nсписок игр недоступен"
        color: "#8e99a4"
        font.pixelSize: 38 * l.u
    }
    ListView {
        objectName: "joinList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: title.bottom
        anchors.bottom: parent.bottom
        anchors.margins: 24 * l.u
        anchors.topMargin: 24 * l.u
        clip: true
        spacing: 16 * l.u
        boundsBehavior: Flickable.StopAtBounds
        model: l.entries
        delegate: LobbyEntry {
            required property var modelData
            objectName: "joinEntry" + modelData.index
            width: ListView.view.width
            u: l.u
            entry: modelData
            onTapped: device.lobbyInput.tapEntry(modelData.index)
        }
    }
}
