import QtQuick

// The direct-connection panel, shown once the Space key is held: the address of the host, and
// hosting or joining as either side.
Rectangle {
    id: p
    property real u: 1
    property var lobby: ({})
    width: 1500 * u
    height: col.implicitHeight + 110 * u
    radius: 22 * u
    color: "#3a4552"
    border.color: "#8c7440"
    border.width: 3 * u
    Column {
        id: col
        anchors.centerIn: parent
        width: parent.width - 110 * p.u
        spacing: 32 * p.u
        Text {
            text: "Прямое соединение"
            color: "#f1e6cc"
            font.pixelSize: 54 * p.u
            font.bold: true
        }
        Row {
            spacing: 30 * p.u
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Адрес и порт:"
                color: "#d8dde2"
                font.pixelSize: 40 * p.u
            }
            Rectangle {
                width: 800 * p.u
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
            columns: 2
            spacing: 30 * p.u
            Btn { objectName: "btnDirectHostRKKA"; u: p.u; width: 680 * p.u; text: "Создать за РККА"; onClicked: device.lobbyInput.press("btnDirectHostRKKA") }
            Btn { objectName: "btnDirectHostGermany"; u: p.u; width: 680 * p.u; text: "Создать за вермахт"; onClicked: device.lobbyInput.press("btnDirectHostGermany") }
            Btn { objectName: "btnDirectClientRKKA"; u: p.u; width: 680 * p.u; text: "Войти за РККА"; onClicked: device.lobbyInput.press("btnDirectClientRKKA") }
            Btn { objectName: "btnDirectClientGermany"; u: p.u; width: 680 * p.u; text: "Войти за вермахт"; onClicked: device.lobbyInput.press("btnDirectClientGermany") }
        }
    }
}
