import QtQuick

// The lobby: the direct start on this machine or the local network (host a match as either
// side, or join one), the error line and the version. The lobby list and saved games need the
// lobby session and are shown disabled.
Rectangle {
    id: s
    property real u: 1
    color: "#2b3440"
    Text {
        id: head
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 30 * s.u
        text: "Лобби"
        color: "#f1e6cc"
        font.pixelSize: 80 * s.u
        font.bold: true
    }
    Row {
        y: Math.max(head.y + head.height + 30 * s.u, (s.height - height) / 2)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 80 * s.u
        Rectangle {
            width: 900 * s.u
            height: directCol.implicitHeight + 100 * s.u
            radius: 20 * s.u
            color: "#3a4552"
            Column {
                id: directCol
                anchors.centerIn: parent
                spacing: 28 * s.u
                Text {
                    width: 760 * s.u
                    horizontalAlignment: Text.AlignHCenter
                    text: "Прямое соединение\n127.0.0.1:7777"
                    color: "#e8edf2"
                    font.pixelSize: 40 * s.u
                }
                Btn { u: s.u; width: 760 * s.u; height: 100 * s.u; text: "Создать: Красная армия"; onClicked: device.directStart(true, true) }
                Btn { u: s.u; width: 760 * s.u; height: 100 * s.u; text: "Создать: Вермахт"; onClicked: device.directStart(true, false) }
                Btn { u: s.u; width: 760 * s.u; height: 100 * s.u; text: "Войти: Вермахт"; onClicked: device.directStart(false, false) }
                Btn { u: s.u; width: 760 * s.u; height: 100 * s.u; text: "Войти: Красная армия"; onClicked: device.directStart(false, true) }
            }
        }
        Rectangle {
            width: 900 * s.u
            height: directCol.implicitHeight + 100 * s.u
            radius: 20 * s.u
            color: "#333c47"
            Column {
                anchors.centerIn: parent
                spacing: 28 * s.u
                Text { width: 760 * s.u; horizontalAlignment: Text.AlignHCenter; text: "Список игр"; color: "#8e99a4"; font.pixelSize: 40 * s.u }
                Btn { u: s.u; width: 760 * s.u; height: 100 * s.u; text: "Сохранённые игры"; enabled_: false }
                Text { width: 760 * s.u; horizontalAlignment: Text.AlignHCenter; text: "Сервер лобби пока недоступен"; color: "#8e99a4"; font.pixelSize: 36 * s.u }
            }
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60 * s.u
        width: parent.width * 0.8
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.RichText
        text: device.lobby.message || ""
        color: "#ffb4a0"
        font.pixelSize: 44 * s.u
    }
    Text {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 30 * s.u
        text: device.lobby.version || ""
        color: "#9aa6b2"
        font.pixelSize: 34 * s.u
    }
}
