import QtQuick

// The first-match hint of the moment: a card over the map that one tap puts away for good.
// Its width is what the screen gives it; when it is taller than the room under it, it is shrunk
// to fit. It stands above the panels it may cover, so it is checked as an overlay.
Rectangle {
    id: c
    property real u: 1
    // The hint's name ("movement", "attack", "aviation", "regen"); empty for none.
    property string hint: ""
    // The height it may take at most, from its top.
    property real room: 1e9
    readonly property bool overlay: true
    visible: hint !== ""
    height: hintText.implicitHeight + 60 * u
    transformOrigin: Item.Top
    scale: Math.min(1, room / Math.max(1, height))
    radius: 18 * u
    color: "#efe6d2"
    border.color: "#b08a3c"
    border.width: 5 * u
    readonly property var texts: ({
        "movement": "<b>Передвижение.</b> Нажмите на свою фишку: жёлтым загорятся гексы, куда она дойдёт, — нажмите на один из них. По дороге каждый второй шаг бесплатный. Гекс рядом с фишкой противника (его зона контроля) можно занять, но не пройти. Красный гекс — цель: нажмите на фишку противника в нём, чтобы атаковать. Закончив, нажмите «Пас».",
        "attack": "<b>Подготовка к бою.</b> Галочка на фишке — она участвует в бою; нажатие на свою фишку с галочкой снимает или ставит её. Обороняющийся затем нажимает «Готово», атакующий — «В бой». Атакующий отменяет бой нажатием на атакованную фишку.",
        "aviation": "<b>Авиация.</b> Перетащите самолёт с нижней панели на атакованный гекс или соседний с ним. Бомбардировщик атакующего — только на атакованный гекс, бомбардировщик обороняющегося — на фишку атакующего. «Сброс авиации» вернёт ваши самолёты на панель.",
        "regen": "<b>Пополнение.</b> Нажмите на свою ослабленную фишку и выберите на панели «Резерв», чем её пополнить (за звёзды — очки славы), или нажмите на другую свою фишку того же рода. На пунктирный гекс своего цвета можно выставить фишку из резерва. Закончив, нажмите «Завершить ход»."
    })
    Text {
        id: hintText
        anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top
        anchors.margins: 30 * c.u
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        text: (c.texts[c.hint] || "") + "<br><font color=\"#6b5427\">Нажмите, чтобы закрыть. Все правила — под «?».</font>"
        color: "#1e1a14"
        font.pixelSize: 34 * c.u
    }
    MouseArea { anchors.fill: parent; onClicked: hints.dismiss(c.hint) }
}
