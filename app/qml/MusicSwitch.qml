import QtQuick

// The music switch: a loudspeaker with the sound waves the device's switch shows (animated
// while the music plays) or a red cross while it is off. A tap toggles the music.
Item {
    id: sw
    property real u: 1
    readonly property var music: device.music
    width: 110 * u
    height: 110 * u
    visible: music.shown === true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#d91d2329"
        border.color: "#f4ecd8"
        border.width: 3 * sw.u
    }
    Canvas {
        id: speaker
        anchors.fill: parent
        property int waves: sw.music.waves || 0
        property bool cross: sw.music.cross === true
        onWavesChanged: requestPaint()
        onCrossChanged: requestPaint()
        onWidthChanged: requestPaint()
        onPaint: {
            const c = getContext("2d");
            const s = width / 110;
            c.reset();
            c.fillStyle = "#f4ecd8";
            c.beginPath();
            c.moveTo(24 * s, 44 * s); c.lineTo(38 * s, 44 * s); c.lineTo(56 * s, 28 * s);
            c.lineTo(56 * s, 82 * s); c.lineTo(38 * s, 66 * s); c.lineTo(24 * s, 66 * s);
            c.closePath();
            c.fill();
            c.strokeStyle = "#f4ecd8";
            c.lineWidth = 5 * s;
            c.lineCap = "round";
            for (let i = 0; i < waves; ++i) {
                c.beginPath();
                c.arc(56 * s, 55 * s, (14 + 11 * i) * s, -Math.PI / 4, Math.PI / 4);
                c.stroke();
            }
            if (cross) {
                c.strokeStyle = "#e04030";
                c.lineWidth = 7 * s;
                c.beginPath();
                c.moveTo(66 * s, 40 * s); c.lineTo(90 * s, 70 * s);
                c.moveTo(90 * s, 40 * s); c.lineTo(66 * s, 70 * s);
                c.stroke();
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: device.press("btnMusic")
    }
}
