import QtQuick

// The choice of a match against the computer, over the dimmed lobby: the player's side, the
// computer's level, and the start (the match opens at once on this device) or the continuation
// of the newest saved match. The choice lives in `computer`.
Item {
    id: p
    property real u: 1
    // A layer of its own over the lobby: the layout check sets its texts apart from those below.
    readonly property bool overlay: true
    readonly property var choice: computer
    Rectangle {
        anchors.fill: parent
        color: "#b0151a20"
        MouseArea { anchors.fill: parent; onClicked: p.choice.open(false) }
    }
    Rectangle {
        anchors.centerIn: parent
        width: Math.min(1500 * p.u, p.width - 60 * p.u)
        height: col.implicitHeight + 110 * p.u
        radius: 22 * p.u
        color: "#3a4552"
        border.color: "#8c7440"
        border.width: 3 * p.u
        MouseArea { anchors.fill: parent }  // a tap on the panel does not close it
        Column {
            id: col
            anchors.centerIn: parent
            width: parent.width - 110 * p.u
            spacing: 34 * p.u
            Text {
                text: "Игра с компьютером"
                color: "#f1e6cc"
                font.pixelSize: 54 * p.u
                font.bold: true
            }
            Text {
                text: "Ваша сторона"
                color: "#d8dde2"
                font.pixelSize: 40 * p.u
            }
            Row {
                spacing: 30 * p.u
                Btn {
                    objectName: "btnComputerSideRKKA"; u: p.u; width: (col.width - 30 * p.u) / 2; text: "РККА"
                    quiet: !p.choice.rkka
                    onClicked: p.choice.setSide(true)
                }
                Btn {
                    objectName: "btnComputerSideGermany"; u: p.u; width: (col.width - 30 * p.u) / 2
                    text: "Вермахт"
                    quiet: p.choice.rkka
                    onClicked: p.choice.setSide(false)
                }
            }
            Text {
                text: "Уровень компьютера"
                color: "#d8dde2"
                font.pixelSize: 40 * p.u
            }
            // Upright, the levels stand one above the other.
            Grid {
                id: levels
                columns: p.width > p.height ? 3 : 1
                spacing: 30 * p.u
                Repeater {
                    model: ["Новобранец", "Командир", "Маршал"]
                    Btn {
                        objectName: "btnComputerLevel" + (index + 1)
                        u: p.u
                        width: (col.width - (levels.columns - 1) * 30 * p.u) / levels.columns
                        text: modelData
                        quiet: p.choice.level !== index + 1
                        onClicked: p.choice.setLevel(index + 1)
                    }
                }
            }
            // Upright, the start and the continuation stand one above the other.
            Grid {
                readonly property real cell: columns === 2 ? (col.width - 30 * p.u) / 2 : col.width
                columns: p.width > p.height ? 2 : 1
                spacing: 30 * p.u
                Btn {
                    objectName: "btnComputerStart"; u: p.u; width: parent.cell; text: "Начать"
                    onClicked: p.choice.start()
                }
                Btn {
                    objectName: "btnComputerContinue"; u: p.u; width: parent.cell
                    text: "Продолжить последнюю"
                    quiet: true
                    onClicked: p.choice.continueLast()
                }
            }
        }
    }
}
