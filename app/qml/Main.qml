import QtQuick
import QtQuick.Window

// One window: the screen shown by the device, with its dialogs above it.
Window {
    id: win
    visible: true
    color: "#1d2329"
    title: "Тальвер"
    // Layout unit: one pixel of the 2340x1080 phone layout, times the interface scale as far as
    // the window has room for the layout (a canvas of at least 1560x720 units).
    readonly property real u: Math.min(Math.min(width / 2340, height / 1080) * uiScale.value,
                                       width / 1560, height / 720)
    // An upright window: the screens that have an upright layout (the name screen, the lobby,
    // the main screen, the report, the dialogs) lay themselves out for a width of 1080 units,
    // scaled as far as there is room.
    readonly property bool upright: height > width
    readonly property real uprightUnit: Math.min(Math.min(width / 1080, height / 1900) * uiScale.value,
                                                 width / 1000, height / 1760)
    // Set once the first frame is out: the screens and dialogs the name screen does not need are
    // built then (or as soon as one of them is to be shown), so that the name screen shows early.
    property bool started: false
    onFrameSwapped: if (!started) Qt.callLater(function() { win.started = true })

    NameScreen { anchors.fill: parent; u: win.upright ? win.uprightUnit : win.u; visible: device.screen === "name" }
    Loader {
        anchors.fill: parent
        active: win.started || device.screen === "lobby"
        source: "LobbyScreen.qml"
        visible: device.screen === "lobby"
        onLoaded: item.u = Qt.binding(function() { return win.upright ? win.uprightUnit : win.u })
    }
    Loader {
        id: mainScreen
        anchors.fill: parent
        active: win.started || device.screen === "main"
        source: "MainScreen.qml"
        visible: device.screen === "main"
        onLoaded: item.u = Qt.binding(function() { return win.u })
    }
    // The overlays the name screen does not show are built after its first frame, as the
    // screens are (or at once when one is to be shown).
    Loader {
        anchors.fill: parent; z: 1
        active: win.started || device.screen === "main"
        sourceComponent: ConnectionLost { u: device.screen === "main" ? win.mainUnit : win.u; visible: device.screen === "main" }
    }
    // Upright the switch takes the upright screens' unit, as the help button does.
    MusicSwitch { u: win.upright ? win.uprightUnit : win.u; anchors.left: parent.left; anchors.bottom: parent.bottom; anchors.margins: 24 * u }
    // Trying other sizes on a desktop: the interface scale by steps, kept for the next run.
    Shortcut { sequences: [StandardKey.ZoomIn, "Ctrl+="]; onActivated: uiScale.bigger() }
    Shortcut { sequences: [StandardKey.ZoomOut]; onActivated: uiScale.smaller() }
    Shortcut { sequence: "Ctrl+0"; onActivated: uiScale.reset() }
    Loader {
        anchors.fill: parent
        active: win.started || report.shown
        source: "ReportWindow.qml"
        onLoaded: {
            item.u = Qt.binding(function() { return win.upright ? win.uprightUnit : win.u })
            item.barHeight = Qt.binding(function() { return mainScreen.item ? mainScreen.item.barHeight : 0 })
        }
    }
    Loader {
        anchors.fill: parent
        active: win.started || device.dialog.shown === true
        source: "GameDialog.qml"
        onLoaded: item.u = Qt.binding(function() { return win.upright ? win.uprightUnit : win.u })
    }
    Loader {
        anchors.fill: parent
        active: win.started || device.finalDialog.shown === true
        source: "FinalDialog.qml"
        onLoaded: item.u = Qt.binding(function() { return win.upright ? win.uprightUnit : win.u })
    }
    // The rules and the map's legend, from every screen of the match: above the report and the
    // dialogs.
    property bool helpShown: false
    // The unit of the main screen's own parts: its own unit when it stands upright.
    readonly property real mainUnit: mainScreen.item && mainScreen.item.upright ? mainScreen.item.k : win.u
    Loader {
        anchors.fill: parent
        active: win.started || device.screen === "main"
        sourceComponent: Item { HelpButton { u: win.mainUnit; visible: device.screen === "main" && !win.helpShown; onClicked: win.helpShown = true } }
    }
    Loader {
        id: helpLoader
        anchors.fill: parent
        active: win.helpShown
        visible: win.helpShown && device.screen === "main"
        source: "HelpScreen.qml"
        onLoaded: item.u = Qt.binding(function() { return win.mainUnit })
        Connections { target: helpLoader.item; ignoreUnknownSignals: true; function onClosed() { win.helpShown = false } }
    }
    // A match being watched: its controls over the top bar, above everything it shows.
    // Shrunk to the window's width where its buttons would not fit (a phone held upright).
    Loader {
        anchors.fill: parent
        active: win.started || watch.active
        sourceComponent: Item {
            WatchBar {
                u: win.u; anchors.horizontalCenter: parent.horizontalCenter; y: 8 * win.u
                transformOrigin: Item.Top
                scale: Math.min(1, (parent.width - 16 * win.u) / Math.max(1, width))
            }
        }
    }
}
