import QtQuick
import Talver.Art
import Talver

// The main screen: the map under the head-up display (title, clock, opponent, score panel,
// weather, flag, buttons, the shades, the aviation and replacement panels).
Item {
    id: s
    property real u: 1
    readonly property var hud: device.hud
    readonly property var weatherNames: ["Облачно", "Снег", "Мороз", "Туман"]
    readonly property var weatherPictures: ["cloudy", "snow", "cold", "fog"]
    readonly property var airNames: ({1: "Бомбардировщики", 3: "Истребители", 5: "Сводная группа"})
    // The stars a replacement costs, one mark each while they fit on a chip.
    // The chip panels sit in the middle of the room between the music switch and the buttons.
    readonly property real panelOffset: (160 - 480) / 2 * s.u
    function stars(n) { return n <= 4 ? "★".repeat(n) : "★ " + n }

    // The insets: the top bar, the score panel at the left, the buttons at the right and the
    // aviation and replacement panels at the bottom; every hex can be scrolled clear of them.
    MapItem {
        id: map; objectName: "map"; anchors.fill: parent; model: device
        insetTop: top.height
        insetLeft: score.x + score.width
        insetRight: 480 * s.u
        insetBottom: 250 * s.u
    }

    // The shades: the map and the panels dimmed and closed to input.
    Rectangle {
        anchors.fill: parent
        visible: s.hud.fog === true || s.hud.fogSupport === true || s.hud.fogRegen === true
        color: "#000000"
        opacity: 0.45
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        id: top
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 120 * s.u
        color: "#d91d2329"
        Text {
            anchors.centerIn: parent
            width: parent.width * 0.5
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.RichText
            text: s.hud.title || ""
            color: "#f4ecd8"
            font.pixelSize: 46 * s.u
            elide: Text.ElideRight
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 30 * s.u
            anchors.verticalCenter: parent.verticalCenter
            spacing: 30 * s.u
            ArtItem {
                width: 126 * s.u; height: 84 * s.u
                anchors.verticalCenter: parent.verticalCenter
                visible: s.hud.flagUSSR === true || s.hud.flagReich === true
                name: s.hud.flagUSSR ? "flag-rkka" : "flag-germany"
                // A tap on the side's flag sends the technical report (after a question).
                MouseArea { anchors.fill: parent; onClicked: device.press(s.hud.flagUSSR ? "flagUSSR" : "flagReich") }
            }
            Text { text: s.hud.time || ""; color: "#f4ecd8"; font.pixelSize: 44 * s.u; anchors.verticalCenter: parent.verticalCenter }
            ArtItem {
                readonly property bool known: s.hud.weather !== undefined && s.hud.weather >= 0
                width: 168 * s.u; height: 84 * s.u
                anchors.verticalCenter: parent.verticalCenter
                visible: known
                name: known ? "weather-" + s.weatherPictures[s.hud.weather] : ""
            }
            Text {
                text: s.hud.weather !== undefined && s.hud.weather >= 0 ? s.weatherNames[s.hud.weather] : ""
                color: "#bcd6ff"; font.pixelSize: 40 * s.u; anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 30 * s.u
            anchors.verticalCenter: parent.verticalCenter
            text: s.hud.opponent || ""
            color: "#f4ecd8"
            font.pixelSize: 40 * s.u
        }
    }

    // The score panel of this device's side: stars and hexes of both sides.
    Rectangle {
        id: score
        anchors.left: parent.left
        anchors.top: top.bottom
        anchors.margins: 24 * s.u
        visible: s.hud.statRkka === true || s.hud.statGermany === true
        width: Math.max(480 * s.u, scoreCol.width + 48 * s.u)
        height: scoreCol.height + 40 * s.u
        radius: 14 * s.u
        color: "#d91d2329"
        readonly property var score: (s.hud.statRkka ? s.hud.scoreRkka : s.hud.scoreGermany) || []
        Column {
            id: scoreCol
            anchors.centerIn: parent
            spacing: 10 * s.u
            Text { text: "Очки"; color: "#f1e6cc"; font.pixelSize: 40 * s.u; font.bold: true }
            Repeater {
                model: [["emblem-rkka", "Красная армия: ", 0, "#ffb09c"], ["emblem-germany", "Вермахт: ", 2, "#c9d3dc"]]
                Row {
                    spacing: 14 * s.u
                    ArtItem {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40 * s.u; height: 40 * s.u
                        name: modelData[0]
                    }
                    Text {
                        text: modelData[1] + (score.score[modelData[2]] || "0") + "  ⬡ " + (score.score[modelData[2] + 1] || "0")
                        color: modelData[3]; font.pixelSize: 36 * s.u
                    }
                }
            }
        }
    }

    // The odds of the battle being prepared, under the score panel.
    OddsPanel {
        u: s.u
        odds: device.odds
        anchors.left: parent.left
        anchors.top: score.visible ? score.bottom : top.bottom
        anchors.margins: 24 * s.u
    }

    // The buttons, at the right edge within reach of the thumb.
    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 30 * s.u
        spacing: 24 * s.u
        Repeater {
            model: [["btnGo", "В бой"], ["btnReady", "Готово"], ["btnResetAvia", "Сброс авиации"],
                    ["btnRegen", "Завершить ход"], ["btnPass", "Пас"]]
            Btn {
                objectName: modelData[0]
                u: s.u
                width: 420 * s.u
                readonly property var state_: s.hud.buttons ? s.hud.buttons[modelData[0]] : undefined
                visible: state_ !== undefined && state_.shown
                enabled_: state_ !== undefined && state_.enabled
                text: modelData[1]
                onClicked: device.press(modelData[0])
            }
        }
    }

    // Leaving the match, away from the buttons of the turn: at the top of the right strip, under
    // the top bar, and quieter than they are. The window asks before it leaves.
    Btn {
        objectName: "btnQuit"
        u: s.u
        anchors.right: parent.right
        anchors.top: top.bottom
        anchors.margins: 30 * s.u
        width: 260 * s.u
        height: 96 * s.u
        quiet: true
        readonly property var state_: s.hud.buttons ? s.hud.buttons.btnQuit : undefined
        visible: state_ !== undefined && state_.shown
        enabled_: state_ !== undefined && state_.enabled
        text: "Выход"
        onClicked: device.press("btnQuit")
    }

    // The aviation panel: chips dragged onto the battle area.
    Rectangle {
        id: avia
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.horizontalCenterOffset: s.panelOffset
        anchors.bottomMargin: 24 * s.u
        visible: s.hud.panAvia === true
        width: aviaRow.width + 40 * s.u
        height: 220 * s.u
        radius: 16 * s.u
        color: "#1d2329"
        Row {
            id: aviaRow
            anchors.centerIn: parent
            spacing: 20 * s.u
            Text { text: "Авиация"; color: "#f1e6cc"; font.pixelSize: 38 * s.u; anchors.verticalCenter: parent.verticalCenter }
            Repeater {
                model: s.hud.avia
                PieceChip {
                    id: chip
                    objectName: "avia_" + modelData.id
                    u: s.u
                    width: 290 * s.u
                    token: modelData.id
                    half: modelData.half === true
                    pressed: grab.pressed
                    caption: s.airNames[modelData.type] || ""
                    captionSize: 28 * s.u
                    MouseArea {
                        id: grab
                        anchors.fill: parent
                        drag.target: chip
                        onReleased: function(mouse) {
                            var p = chip.mapToItem(map, mouse.x, mouse.y)
                            map.dropAvia(modelData.id, p.x, p.y)
                        }
                    }
                }
            }
        }
    }

    // The replacement panel: a tap on a chip puts that reserve piece in.
    Rectangle {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.horizontalCenterOffset: s.panelOffset
        anchors.bottomMargin: 24 * s.u
        visible: s.hud.panRegen === true
        width: regenRow.width + 40 * s.u
        height: 220 * s.u
        radius: 16 * s.u
        color: "#1d2329"
        Row {
            id: regenRow
            anchors.centerIn: parent
            spacing: 14 * s.u
            Text { text: "Резерв"; color: "#f1e6cc"; font.pixelSize: 38 * s.u; anchors.verticalCenter: parent.verticalCenter }
            Repeater {
                model: s.hud.regen
                PieceChip {
                    objectName: "regen_" + modelData.index
                    u: s.u
                    token: modelData.id
                    pressed: tap.pressed
                    caption: s.stars(modelData.star)
                    MouseArea { id: tap; anchors.fill: parent; onClicked: device.tapRegenChip(modelData.index) }
                }
            }
        }
    }
}
