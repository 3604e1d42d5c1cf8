import QtQuick

// The controls of a match being watched, over the top bar: where it stands (order, turn,
// speed), a jump by a turn, a step back or forward, play and pause, the speed of play, and the
// end of watching.
Rectangle {
    id: bar
    property real u: 1
    visible: watch.active
    width: row.width + 32 * u
    height: 104 * u
    radius: 14 * u
    color: "#f21d2329"
    border.color: "#8f7d55"
    border.width: 2 * u
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 10 * bar.u
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: 520 * bar.u
            Text {
                text: "Просмотр: ход " + watch.turn + ", скорость " + watch.speed + "×"
                color: "#f1e6cc"; font.pixelSize: 28 * bar.u; font.bold: true
            }
            Text {
                width: parent.width
                elide: Text.ElideRight
                text: watch.error ? watch.error : "приказ " + watch.at + " из " + watch.orders
                color: watch.error ? "#ffb09c" : "#d8cfb8"; font.pixelSize: 26 * bar.u
            }
        }
        Repeater {
            model: [["watchTurnBack", "− ход"], ["watchBack", "Назад"],
                    ["watchPlay", watch.playing ? "Пауза" : "Пуск"], ["watchStep", "Вперёд"],
                    ["watchTurnOn", "+ ход"], ["watchSlower", "× ½"], ["watchFaster", "× 2"],
                    ["watchClose", "Закрыть"]]
            Rectangle {
                objectName: modelData[0]
                readonly property bool quiet: modelData[0] === "watchClose"
                anchors.verticalCenter: parent.verticalCenter
                width: label.implicitWidth + 44 * bar.u
                height: 76 * bar.u
                radius: 12 * bar.u
                color: quiet ? (area.pressed ? "#1d2329" : "#3a434d") : area.pressed ? "#8a6a2a" : "#b08a3c"
                border.color: "#2a2114"
                border.width: 2 * bar.u
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: modelData[1]
                    color: parent.quiet ? "#f1e6cc" : "#1b1408"
                    font.pixelSize: 32 * bar.u
                    font.bold: true
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    onClicked: {
                        switch (modelData[0]) {
                        case "watchTurnBack": watch.toTurn(Math.max(1, watch.turn - 1)); break
                        case "watchBack": watch.back(); break
                        case "watchPlay": watch.playing ? watch.pause() : watch.play(); break
                        case "watchStep": watch.step(); break
                        case "watchTurnOn": watch.toTurn(watch.turn + 1); break
                        case "watchSlower": watch.slower(); break
                        case "watchFaster": watch.faster(); break
                        case "watchClose": watch.close(); break
                        }
                    }
                }
            }
        }
    }
}
