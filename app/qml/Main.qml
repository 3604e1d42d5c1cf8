import QtQuick
import QtQuick.Window

// One window: the screen shown by the device, with its dialogs above it.
Window {
    id: win
    visible: true
    color: "#1d2329"
    title: "Тальвер"
    // Layout unit: one pixel of the 2340x1080 phone layout.
    readonly property real u: Math.min(width / 2340, height / 1080) * uiScale.value
    // Set once the first frame is out: the screens and dialogs the name screen does not need are
    // built then (or as soon as one of them is to be shown), so that the name screen shows early.
    property bool started: false
    onFrameSwapped: if (!started) Qt.callLater(function() { win.started = true })

    NameScreen { anchors.fill: parent; u: win.u; visible: device.screen === "name" }
    Loader {
        anchors.fill: parent
        active: win.started || device.screen === "lobby"
        source: "LobbyScreen.qml"
        visible: device.screen === "lobby"
        onLoaded: item.u = Qt.binding(function() { return win.u })
    }
    Loader {
        anchors.fill: parent
        active: win.started || device.screen === "main"
        source: "MainScreen.qml"
        visible: device.screen === "main"
        onLoaded: item.u = Qt.binding(function() { return win.u })
    }
    ConnectionLost { anchors.fill: parent; z: 1; u: win.u; visible: device.screen === "main" }
    MusicSwitch { u: win.u; anchors.left: parent.left; anchors.bottom: parent.bottom; anchors.margins: 24 * win.u }
    // Trying other sizes on a desktop: the interface scale by steps, kept for the next run.
    Shortcut { sequences: [StandardKey.ZoomIn, "Ctrl+="]; onActivated: uiScale.bigger() }
    Shortcut { sequences: [StandardKey.ZoomOut]; onActivated: uiScale.smaller() }
    Shortcut { sequence: "Ctrl+0"; onActivated: uiScale.reset() }
    Loader {
        anchors.fill: parent
        active: win.started || report.shown
        source: "ReportWindow.qml"
        onLoaded: item.u = Qt.binding(function() { return win.u })
    }
    Loader {
        anchors.fill: parent
        active: win.started || device.dialog.shown === true
        source: "GameDialog.qml"
        onLoaded: item.u = Qt.binding(function() { return win.u })
    }
    Loader {
        anchors.fill: parent
        active: win.started || device.finalDialog.shown === true
        source: "FinalDialog.qml"
        onLoaded: item.u = Qt.binding(function() { return win.u })
    }
}
