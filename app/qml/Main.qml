import QtQuick
import QtQuick.Window

// One window: the screen shown by the device, with its dialogs above it.
Window {
    id: win
    visible: true
    color: "#1d2329"
    title: "Талвер"
    // Layout unit: one pixel of the 2340x1080 phone layout.
    readonly property real u: Math.min(width / 2340, height / 1080) * uiScale

    NameScreen { anchors.fill: parent; u: win.u; visible: device.screen === "name" }
    LobbyScreen { anchors.fill: parent; u: win.u; visible: device.screen === "lobby" }
    MainScreen { anchors.fill: parent; u: win.u; visible: device.screen === "main" }
    MusicSwitch { u: win.u; anchors.left: parent.left; anchors.bottom: parent.bottom; anchors.margins: 24 * win.u }
    ReportWindow { anchors.fill: parent; u: win.u }
    GameDialog { anchors.fill: parent; u: win.u }
    FinalDialog { anchors.fill: parent; u: win.u }
}
