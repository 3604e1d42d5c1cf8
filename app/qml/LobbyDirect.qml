import QtQuick

// The direct-connection panel, shown once the Space key is held: the address of the host, and
// hosting or joining as either side. It stands in the room it is given (under the lobby's head,
// above its foot), the buttons in two columns, upright in one, and it is shrunk to the room's
// height where it is taller.
Rectangle {
    id: p
    property real u: 1
    property var lobby: ({})
    property bool upright: false
    property real roomWidth: 1500 * u
    property real roomHeight: 1e9
    width: upright ? roomWidth : Math.min(1500 * u, roomWidth)
    height: col.implicitHeight + 110 * u
    scale: Math.min(1, roomHeight / Math.max(1, height))
    radius: 22 * u
    color: "#3a4552"
    border.color: "#8c7440"
    border.width: 3 * u
    readonly property real buttonWidth: p.upright ? col.width : (col.width - 30 * p.u) / 2
    Column {
        id: col
        anchors.centerIn: parent
        width: parent.width - 110 * p.u
        spacing: 32 * p.u
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Прямое соединение"
            color: "#f1e6cc"
            font.pixelSize: 54 * p.u
            font.bold: true
        }
        Grid {
            id: addressRow
            columns: p.upright ? 1 : 2
            spacing: 30 * p.u
            Text {
                id: addressLabel
                height: p.upright ? implicitHeight : field.height
                verticalAlignment: Text.AlignVCenter
                text: "Адрес и порт:"
                color: "#d8dde2"
                font.pixelSize: 40 * p.u
            }
            Rectangle {
                id: field
                width: p.upright ? col.width : Math.min(800 * p.u, col.width - addressLabel.width - 30 * p.u)
                height: 110 * p.u
                radius: 12 * p.u
                color: "#f4f1ea"
                border.color: address.activeFocus ? "#e0b050" : "#b08a3c"
                border.width: 4 * p.u
                TextInput {
                    id: address
                    objectName: "directAddress"
                    anchors.fill: parent
                    anchors.margins: 22 * p.u
                    verticalAlignment: TextInput.AlignVCenter
                    font.pixelSize: 44 * p.u
                    color: "#1b1b1b"
                    clip: true
                    // Filled from the settings when the panel shows; then the player's own.
                    Component.onCompleted: text = p.lobby.directAddress || ""
                    // Out of sight, it gives up the focus, so that its cursor stops blinking.
                    onVisibleChanged: if (visible) text = p.lobby.directAddress || ""; else focus = false
                    onTextEdited: device.lobbyInput.setDirectAddress(text)
                }
            }
        }
        Grid {
            columns: p.upright ? 1 : 2
            spacing: 30 * p.u
            Btn { objectName: "btnDirectHostRKKA"; u: p.u; width: p.buttonWidth; text: "Создать за РККА"; onClicked: device.lobbyInput.press("btnDirectHostRKKA") }
            Btn { objectName: "btnDirectHostGermany"; u: p.u; width: p.buttonWidth; text: "Создать за вермахт"; onClicked: device.lobbyInput.press("btnDirectHostGermany") }
            Btn { objectName: "btnDirectClientRKKA"; u: p.u; width: p.buttonWidth; text: "Войти за РККА"; onClicked: device.lobbyInput.press("btnDirectClientRKKA") }
            Btn { objectName: "btnDirectClientGermany"; u: p.u; width: p.buttonWidth; text: "Войти за вермахт"; onClicked: device.lobbyInput.press("btnDirectClientGermany") }
        }
    }
}
