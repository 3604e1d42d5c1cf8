import QtQuick
import Talver.Art

// The first screen: the player's name and the button on to the lobby. Upright (a phone held
// upright) the two generals stand side by side above the name instead of at its sides.
Rectangle {
    id: s
    property real u: 1
    readonly property bool upright: height > width
    color: "#2b3440"
    // The name is typed at once, and Enter goes on as the button does.
    onVisibleChanged: if (visible) input.forceActiveFocus()
    Component.onCompleted: if (visible) input.forceActiveFocus()
    // The two generals face each other across the name.
    ArtItem {
        anchors.right: s.upright ? parent.horizontalCenter : column.left
        anchors.rightMargin: (s.upright ? 40 : 140) * s.u
        anchors.verticalCenter: s.upright ? undefined : column.verticalCenter
        anchors.bottom: s.upright ? column.top : undefined
        anchors.bottomMargin: 80 * s.u
        width: 360 * s.u; height: 480 * s.u
        asynchronous: true  // drawn on a worker, not before the first frame
        name: "general-rkka"
    }
    ArtItem {
        anchors.left: s.upright ? parent.horizontalCenter : column.right
        anchors.leftMargin: (s.upright ? 40 : 140) * s.u
        anchors.verticalCenter: s.upright ? undefined : column.verticalCenter
        anchors.bottom: s.upright ? column.top : undefined
        anchors.bottomMargin: 80 * s.u
        width: 360 * s.u; height: 480 * s.u
        asynchronous: true  // drawn on a worker, not before the first frame
        name: "general-germany"
    }
    Column {
        id: column
        anchors.centerIn: parent
        // Upright, the generals above it and the column are centred together.
        anchors.verticalCenterOffset: s.upright ? 280 * s.u : 0
        spacing: 50 * s.u
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: (s.upright ? 30 : 50) * s.u
            ArtItem {
                anchors.verticalCenter: parent.verticalCenter
                width: 130 * s.u; height: 130 * s.u
                asynchronous: true  // drawn on a worker, not before the first frame
                name: "emblem-rkka"
            }
            Text {
                text: "Тальвер"
                color: "#f1e6cc"
                font.pixelSize: (s.upright ? 120 : 150) * s.u
                font.bold: true
            }
            ArtItem {
                anchors.verticalCenter: parent.verticalCenter
                width: 120 * s.u; height: 120 * s.u
                asynchronous: true  // drawn on a worker, not before the first frame
                name: "emblem-germany"
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Введите ваше имя"
            color: "#d8dde2"
            font.pixelSize: 52 * s.u
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(1000 * s.u, s.width - 120 * s.u)
            height: 130 * s.u
            radius: 12 * s.u
            color: "#f4f1ea"
            border.color: "#b08a3c"
            border.width: 4 * s.u
            TextInput {
                id: input
                objectName: "nameInput"
                focus: true
                anchors.fill: parent
                anchors.margins: 24 * s.u
                verticalAlignment: TextInput.AlignVCenter
                font.pixelSize: 60 * s.u
                color: "#1b1b1b"
                text: device.nameScreen.text || ""
                onTextEdited: device.setName(text)
                onAccepted: device.nameNext()
                // Out of sight, the field gives up the focus: its blinking cursor would
                // otherwise redraw the window twice a second on every later screen.
                onVisibleChanged: if (!visible) focus = false
            }
        }
        Btn {
            anchors.horizontalCenter: parent.horizontalCenter
            u: s.u
            width: (s.upright ? 500 : 300) * s.u
            text: "Далее"
            enabled_: device.nameScreen.nextEnabled === true
            onClicked: device.nameNext()
        }
    }
    Text {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 30 * s.u
        text: device.nameScreen.version || ""
        color: "#9aa6b2"
        font.pixelSize: 34 * s.u
    }
}
