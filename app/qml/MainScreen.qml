import QtQuick
import Talver.Art
import Talver

// The main screen: the map under the head-up display (title, clock, opponent, score panel,
// weather, flag, buttons, the shades, the aviation and replacement panels).
Item {
    id: s
    property real u: 1
    // An upright window (a phone held upright) lays the screen out for a width of 1080 units:
    // the top bar in two rows, the buttons in a row along the bottom edge; its unit grows with
    // the interface scale as far as the window has room (as the window's unit does).
    readonly property bool upright: height > width
    readonly property real k: upright ? Math.min(Math.min(width / 1080, height / 1900) * uiScale.value,
                                                 width / 1000, height / 1760)
                                      : u
    readonly property var hud: device.hud
    readonly property var weatherNames: ["Облачно", "Снег", "Мороз", "Туман"]
    readonly property var weatherPictures: ["cloudy", "snow", "cold", "fog"]
    readonly property var airNames: ({1: "Бомбардировщики", 3: "Истребители", 5: "Сводная группа"})
    // The stars a replacement costs, one mark each while they fit on a chip.
    // The chip panels sit in the middle of the room between the music switch and the buttons,
    // shrunk to fit it when they are wider.
    readonly property real panelRoomLeft: (upright ? 24 : 160) * s.k
    readonly property real panelRoom: width - panelRoomLeft - (upright ? 24 : 480) * s.k
    // Upright: the height of the bottom row of buttons, and what stands under the top bar at
    // the right (leaving and the overview).
    readonly property real buttonRow: upright ? 150 * k + 48 * k : 0
    // Landscape where the right strip under the top bar is short (a large interface scale on a
    // phone): its buttons are lower and closer, so that leaving and the overview above stay
    // clear of the two buttons of the turn below.
    readonly property bool shortStrip: !upright && height - top.height < 570 * k
    // Landscape where there is no room for the odds under the score panel (a large interface
    // scale on a phone), they stand beside it, under the top bar, and the panel shows its
    // figures only.
    readonly property bool oddsBeside: !upright && odds.visible
                                       && height - bottomStrip - top.height < 540 * k
    function stars(n) { return n <= 4 ? "★".repeat(n) : "★ " + n }
    // The room at the right of the top bar for the help button (it lives in Main.qml, above the
    // report and the dialogs).
    readonly property real helpRoom: 130 * (upright ? k : u)
    // The strips of the map's insets at the left and the bottom, read by the panels here from
    // these properties rather than from the map, whose insets change together.
    readonly property real leftStrip: upright ? 0 : Math.max(score.visible ? score.x + score.width : 0,
                                                             odds.visible ? odds.x + odds.width * odds.scale : 0)
    readonly property real bottomStrip: buttonRow + (avia.visible ? avia.height * avia.scale + 30 * k
                                                     : regen.visible ? regen.height * regen.scale + 30 * k : 0)
    // The height of the top bar, for what opens under it (the report).
    readonly property real barHeight: top.height
    // The first-match hint of this moment not yet dismissed; empty for none.
    readonly property string hint: hints.revision >= 0 ? hints.firstUnseen(s.hud.hints || []) : ""

    // The insets: the top bar, the score panel at the left, the buttons at the right and the
    // aviation and replacement panels at the bottom; every hex can be scrolled clear of them.
    MapItem {
        id: map; objectName: "map"; anchors.fill: parent; model: device
        insetTop: top.height + (s.upright ? quit.height + 40 * s.k : 0)
                  + (hintCard.visible ? hintCard.height * hintCard.scale + 20 * s.k : 0)
                  + (s.upright && odds.visible ? odds.height * odds.scale + 24 * s.k : 0)
        insetLeft: s.leftStrip
        insetRight: s.upright ? 0 : 480 * s.k
        insetBottom: s.bottomStrip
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
        height: (twoRows ? 210 : 120) * s.k
        color: "#d91d2329"
        // The flag, the clock and the weather at the left; the opponent at the right, left of the
        // help button's room; who acts now and the turn between them, shrunk to fit. Upright, and
        // where the longest of the lines of who acts would be shrunk below four fifths there,
        // they take a row of their own under the others, the width of the bar.
        readonly property bool twoRows: s.upright
            || longestStatus.width * 0.8 > width - topLeft.x - topLeft.width
                                            - Math.min(opponent.implicitWidth, 420 * s.k) - s.helpRoom - 114 * s.k
        TextMetrics { id: longestStatus; font: statusText.font; text: "Ваш ход: пополнение, противник уже закончил" }
        Row {
            id: topLeft
            x: 30 * s.k
            y: top.twoRows ? 14 * s.k : (top.height - height) / 2
            spacing: 24 * s.k
            ArtItem {
                width: 126 * s.k; height: 84 * s.k
                anchors.verticalCenter: parent.verticalCenter
                visible: s.hud.flagUSSR === true || s.hud.flagReich === true
                name: s.hud.flagUSSR ? "flag-rkka" : "flag-germany"
                // A tap on the side's flag sends the technical report (after a question).
                MouseArea { anchors.fill: parent; onClicked: device.press(s.hud.flagUSSR ? "flagUSSR" : "flagReich") }
            }
            Text { text: device.clock; color: "#f4ecd8"; font.pixelSize: 40 * s.k; anchors.verticalCenter: parent.verticalCenter }
            ArtItem {
                readonly property bool known: s.hud.weather !== undefined && s.hud.weather >= 0
                width: 150 * s.k; height: 75 * s.k
                anchors.verticalCenter: parent.verticalCenter
                visible: known
                name: known ? "weather-" + s.weatherPictures[s.hud.weather] : ""
            }
            Text {
                text: s.hud.weather !== undefined && s.hud.weather >= 0 ? s.weatherNames[s.hud.weather] : ""
                color: "#bcd6ff"; font.pixelSize: 36 * s.k; anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            id: opponent
            anchors.right: parent.right
            anchors.rightMargin: s.helpRoom + 24 * s.k
            y: top.twoRows ? topLeft.y + (topLeft.height - height) / 2 : (top.height - height) / 2
            width: top.twoRows ? Math.min(implicitWidth, top.width - topLeft.x - topLeft.width - s.helpRoom - 60 * s.k)
                             : Math.min(implicitWidth, 420 * s.k)
            elide: Text.ElideRight
            text: s.hud.opponent || ""
            color: "#f4ecd8"
            font.pixelSize: 36 * s.k
        }
        Column {
            id: status
            x: top.twoRows ? 30 * s.k : topLeft.x + topLeft.width + 30 * s.k
            width: (top.twoRows ? top.width - 30 * s.k : opponent.x - 30 * s.k) - x
            y: top.twoRows ? top.height - height - 10 * s.k : (top.height - height) / 2
            spacing: 4 * s.k
            Text {
                id: statusText
                objectName: "statusText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: s.hud.status || ""
                color: s.hud.mine === true ? "#ffd75e" : "#c9d3dc"
                font.pixelSize: 44 * s.k
                font.bold: true
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 12
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: s.hud.turn !== undefined ? "Ход " + s.hud.turn + " из 10 · Операция «Тальвер»" : ""
                color: "#f4ecd8"
                font.pixelSize: 30 * s.k
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
                elide: Text.ElideRight
            }
        }
        // The move came to this player: the bar lights up for a moment.
        Rectangle {
            id: glow
            anchors.fill: parent
            color: "#ffd75e"
            opacity: 0
        }
    }

    // The move comes to this player (after the other's pass, at a hand-over, at the start of a
    // turn): a banner over the middle of the map for a moment, taking no input, and the top bar
    // lights up.
    readonly property int cue: s.hud.cue !== undefined ? s.hud.cue : 0
    onCueChanged: if (cue > 0) cueRun.restart()
    Rectangle {
        id: banner
        objectName: "moveBanner"
        // For a moment over everything of the screen, the hint card too.
        readonly property bool overlay: true
        z: 2
        anchors.horizontalCenter: parent.horizontalCenter
        y: top.height + (parent.height - top.height) * 0.3
        width: Math.min(parent.width - 80 * s.k, bannerText.implicitWidth + 120 * s.k)
        height: bannerText.implicitHeight + 60 * s.k
        radius: 20 * s.k
        color: "#e61d2329"
        border.color: "#ffd75e"
        border.width: 5 * s.k
        opacity: 0
        visible: opacity > 0
        Text {
            id: bannerText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, banner.parent.width - 200 * s.k)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: s.hud.status || ""
            color: "#ffd75e"
            font.pixelSize: 60 * s.k
            font.bold: true
        }
    }
    SequentialAnimation {
        id: cueRun
        objectName: "cueRun"
        ParallelAnimation {
            NumberAnimation { target: banner; property: "opacity"; from: 0; to: 1; duration: 180 }
            NumberAnimation { target: glow; property: "opacity"; from: 0; to: 0.35; duration: 180 }
        }
        NumberAnimation { target: glow; property: "opacity"; to: 0; duration: 600 }
        PauseAnimation { duration: 900 }
        NumberAnimation { target: banner; property: "opacity"; to: 0; duration: 400 }
    }

    // The score panel of this device's side: stars and hexes of both sides. A tap folds it to
    // the bare figures (and opens it again); the overview folds it away.
    Rectangle {
        id: score
        objectName: "scorePanel"
        // Upright there is room for the figures only, until the player opens the panel.
        property bool folded: s.upright
        readonly property bool shut: folded || s.oddsBeside
        anchors.left: parent.left
        anchors.top: top.bottom
        anchors.margins: 24 * s.k
        visible: (s.hud.statRkka === true || s.hud.statGermany === true) && !map.overview
        width: shut ? scoreCol.width + 40 * s.k : Math.max(480 * s.k, scoreCol.width + 48 * s.k)
        height: scoreCol.height + 40 * s.k
        radius: 14 * s.k
        color: "#d91d2329"
        readonly property var score: (s.hud.statRkka ? s.hud.scoreRkka : s.hud.scoreGermany) || []
        Column {
            id: scoreCol
            anchors.centerIn: parent
            spacing: 10 * s.k
            Text { text: score.shut ? "Очки ▸" : "Очки ▾"; color: "#f1e6cc"; font.pixelSize: (score.shut ? 30 : 40) * s.k; font.bold: true }
            Repeater {
                model: [["emblem-rkka", "Красная армия: ", 0, "#ffb09c"], ["emblem-germany", "Вермахт: ", 2, "#c9d3dc"]]
                Row {
                    spacing: 14 * s.k
                    ArtItem {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40 * s.k; height: 40 * s.k
                        name: modelData[0]
                    }
                    Text {
                        text: (score.shut ? "" : modelData[1]) + (score.score[modelData[2]] || "0") + "  ⬡ " + (score.score[modelData[2] + 1] || "0")
                        color: modelData[3]; font.pixelSize: (score.shut ? 30 : 36) * s.k
                    }
                }
            }
        }
        MouseArea { anchors.fill: parent; onClicked: score.folded = !score.folded }
    }


    // The odds of the battle being prepared: under the score panel, upright under the top bar's
    // buttons.
    OddsPanel {
        id: odds
        u: s.k
        odds: device.odds
        anchors.left: parent.left
        anchors.top: s.upright ? (hintCard.visible ? hintCard.bottom : quit.bottom)
                               : score.visible && !s.oddsBeside ? score.bottom : top.bottom
        anchors.margins: 24 * s.k
        anchors.leftMargin: (s.oddsBeside && score.visible ? score.width + 48 : 24) * s.k
        // Compact, then shrunk, to the room above the aviation and replacement panels.
        readonly property real room: s.height - s.bottomStrip - 24 * s.k - y
        compact: !s.upright && room < 480 * s.k
        transformOrigin: Item.TopLeft
        scale: s.upright ? 1 : Math.min(1, room / Math.max(1, height))
    }

    // The buttons, at the right edge within reach of the thumb; upright, in a row along the
    // bottom edge, the last one at the right.
    Grid {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: (s.upright ? 24 : 30) * s.k
        spacing: (s.shortStrip ? 16 : 24) * s.k
        columns: s.upright ? 5 : 1
        layoutDirection: s.upright ? Qt.RightToLeft : Qt.LeftToRight
        Repeater {
            model: [["btnGo", "В бой"], ["btnReady", "Готово"], ["btnResetAvia", "Сброс авиации"],
                    ["btnRegen", "Завершить ход"], ["btnPass", "Пас"]]
            Btn {
                objectName: modelData[0]
                u: s.k
                width: s.upright ? Math.max(300 * s.k, implicitWidth) : 420 * s.k
                height: (s.upright ? 150 : s.shortStrip ? 100 : 120) * s.k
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
        id: quit
        objectName: "btnQuit"
        u: s.k
        anchors.right: parent.right
        anchors.top: top.bottom
        anchors.margins: 30 * s.k
        anchors.topMargin: (s.shortStrip ? 20 : 30) * s.k
        width: 260 * s.k
        height: (s.upright ? 150 : s.shortStrip ? 90 : 110) * s.k
        quiet: true
        readonly property var state_: s.hud.buttons ? s.hud.buttons.btnQuit : undefined
        visible: state_ !== undefined && state_.shown
        enabled_: state_ !== undefined && state_.enabled
        text: "Выход"
        onClicked: device.press("btnQuit")
    }

    // The whole front at one tap, and back to the view before at the next.
    Btn {
        objectName: "btnOverview"
        u: s.k
        anchors.right: s.upright ? quit.left : parent.right
        anchors.top: s.upright ? top.bottom : quit.bottom
        anchors.rightMargin: 30 * s.k
        anchors.topMargin: (s.upright ? 30 : s.shortStrip ? 12 : 20) * s.k
        width: 260 * s.k
        height: (s.upright ? 150 : s.shortStrip ? 90 : 110) * s.k
        quiet: true
        text: map.overview ? "К карте" : "Обзор"
        onClicked: map.toggleOverview()
    }

    // The aviation panel: chips dragged onto the battle area.
    Rectangle {
        id: avia
        anchors.bottom: parent.bottom
        x: s.panelRoomLeft + (s.panelRoom - width) / 2
        transformOrigin: Item.Bottom
        scale: Math.min(1, s.panelRoom / Math.max(1, width))
        anchors.bottomMargin: 24 * s.k + s.buttonRow
        visible: s.hud.panAvia === true && !map.overview
        // A tap on the title folds the panel down to it, and opens it again.
        property bool folded: false
        width: aviaRow.width + 40 * s.k
        height: (folded ? 90 : 220) * s.k
        radius: 16 * s.k
        color: "#1d2329"
        Row {
            id: aviaRow
            anchors.centerIn: parent
            spacing: 20 * s.k
            Text {
                objectName: "aviaTitle"
                text: s.hud.mine !== true ? "Противник выбирает поддержку боя:\nартиллерию и авиацию"
                                          : (avia.folded ? "▴ Авиация" : "▾ Авиация")
                color: "#f1e6cc"; font.pixelSize: 38 * s.k; anchors.verticalCenter: parent.verticalCenter
                MouseArea { anchors.fill: parent; enabled: s.hud.mine === true; onClicked: avia.folded = !avia.folded }
            }
            Repeater {
                model: s.hud.mine === true && !avia.folded ? s.hud.avia : []
                PieceChip {
                    id: chip
                    objectName: "avia_" + modelData.id
                    u: s.k
                    width: 290 * s.k
                    token: modelData.id
                    half: modelData.half === true
                    pressed: grab.pressed
                    caption: s.airNames[modelData.type] || ""
                    captionSize: 28 * s.k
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
        id: regen
        anchors.bottom: parent.bottom
        x: s.panelRoomLeft + (s.panelRoom - width) / 2
        transformOrigin: Item.Bottom
        scale: Math.min(1, s.panelRoom / Math.max(1, width))
        anchors.bottomMargin: 24 * s.k + s.buttonRow
        visible: s.hud.panRegen === true && !map.overview
        property bool folded: false
        width: regenRow.width + 40 * s.k
        height: (folded ? 90 : 220) * s.k
        radius: 16 * s.k
        color: "#1d2329"
        Row {
            id: regenRow
            anchors.centerIn: parent
            spacing: 14 * s.k
            Text {
                text: regen.folded ? "▴ Резерв" : "▾ Резерв"
                color: "#f1e6cc"; font.pixelSize: 38 * s.k; anchors.verticalCenter: parent.verticalCenter
                MouseArea { anchors.fill: parent; onClicked: regen.folded = !regen.folded }
            }
            Repeater {
                model: regen.folded ? [] : s.hud.regen
                PieceChip {
                    objectName: "regen_" + modelData.index
                    u: s.k
                    token: modelData.id
                    pressed: tap.pressed
                    caption: s.stars(modelData.star)
                    MouseArea { id: tap; anchors.fill: parent; onClicked: device.tapRegenChip(modelData.index) }
                }
            }
        }
    }

    // The first-match hint: under the top bar (upright, under its buttons), beside the panels at
    // the left where there is room for it and over them where there is not; above the panels.
    HintCard {
        id: hintCard
        objectName: "hintCard"
        z: 1
        u: s.k
        hint: s.hud.fog === true || s.hud.fogSupport === true || s.hud.fogRegen === true ? "" : s.hint
        readonly property real roomRight: s.width - (s.upright ? 24 : 480) * s.k
        readonly property real beside: s.upright ? 24 * s.k : s.leftStrip + 24 * s.k
        readonly property real roomLeft: roomRight - beside >= 1000 * s.k ? beside : 24 * s.k
        width: Math.min(roomRight - roomLeft, 1400 * s.k)
        x: roomLeft + (roomRight - roomLeft - width) / 2
        y: (s.upright ? quit.y + quit.height : top.height) + 20 * s.k
        room: s.height - y - s.buttonRow - 24 * s.k
              - (avia.visible ? avia.height * avia.scale + 24 * s.k
                 : regen.visible ? regen.height * regen.scale + 24 * s.k : 0)
    }
}
