import QtQuick
import Talver

// The rules in short and the legend of the map's marks, over every screen of the match. The
// marks are drawn by the map's own painters (MapLegend), so they look as on the map.
Item {
    id: s
    objectName: "helpScreen"
    property real u: 1
    signal closed()
    readonly property var sections: [
        ["Ход и фазы",
         "Партия длится до 10 ходов. В каждом ходе: передвижение Красной армии, передвижение вермахта, затем пополнение обоих игроков. В шапке экрана всегда написано, чей сейчас ход и какая фаза: «Ваш ход» — золотом, «Ход противника» — серым. Пока ходит противник, карта затемнена."],
        ["Передвижение и зоны контроля",
         "Нажмите на свою фишку: жёлтым загорятся гексы, куда она может дойти, — нажмите на один из них. Каждый шаг стоит одно очко хода (второе число на фишке); по дороге каждый второй шаг бесплатный. Снег отнимает один шаг у артиллерии, кавалерии, пехоты и танков, мороз — у кавалерии, пехоты и танков. Поворачивать можно не круче чем на одну грань. Гексы вокруг фишек противника — его зона контроля: туда можно войти и остановиться, но пройти дальше нельзя. Через свои фишки проходить можно, останавливаться на них — нет. Фишка ходит один раз за фазу. Закончив, нажмите «Пас»."],
        ["Атака и таблица боя",
         "Красный гекс рядом с вашей фишкой — цель. Нажмите на фишку противника в нём и подтвердите атаку. Сначала обороняющийся отмечает свою артиллерию и ставит авиацию и нажимает «Готово», затем атакующий отмечает свои фишки (галочка) и нажимает «В бой». В бою участвуют отмеченные пехота, кавалерия и танки в соседних гексах и артиллерия на расстоянии до двух гексов. Отношение сил (первое число на фишках) даёт колонку таблицы: 1:1 — первая, 6:1 — последняя. Каждая поддержка атакующего сдвигает колонку на одну вправо, каждая поддержка обороны — на две влево; город — на две влево, укрепление и посёлок — на одну, снег и мороз — на одну. Кубик даёт исход: атака отбита, обмен потерями, отступление, потери с отступлением или уничтожение. Если у атакующего отмечена одна только артиллерия, это артудар по своей таблице. Когда атакованный гекс освободился, атаковавшие фишки могут сделать ещё один шаг. Фишка атакует и обороняется не чаще раза за ход; ослабленная фишка при новых потерях уничтожается."],
        ["Авиация",
         "В подготовке к бою перетащите самолёт с нижней панели на атакованный гекс или соседний с ним; в гексе может быть только один самолёт. Истребители обороны ведут воздушный бой с авиацией атакующего. Бомбардировщик атакующего ставится только на атакованный гекс, бомбардировщик обороняющегося — на фишку атакующего. Сводная группа смотрит на цель: над фишкой противника она бомбит, над своей фишкой поддерживает её в бою, над пустым гексом ведёт воздушный бой. В снег авиация не летает. «Сброс авиации» возвращает ваши самолёты на панель."],
        ["Пополнение",
         "В конце хода оба игрока пополняют потери, каждый в своём порядке. Нажмите на свою ослабленную фишку и выберите на панели «Резерв» фишку из резерва — она стоит столько очков славы, сколько на ней звёзд; или нажмите на другую свою фишку того же рода с не меньшим числом звёзд: она отдаст силы и ослабнет (ослабленная — уничтожится). На пунктирный гекс своего цвета можно выставить фишку из резерва. Закончив, нажмите «Завершить ход». Затем выпадает погода следующего хода."],
        ["Конец партии и очки",
         "Партия кончается после передвижения вермахта в 10-м ходе; после пополнения 5-го хода игрок вермахта может закончить её раньше. Очки славы (★) дают уничтоженные фишки противника (по их звёздам), захват атакованного гекса и, вермахту, одно очко за каждый ход; ими платят за пополнение. Очки гексов (⬡) — сумма значений гексов, которыми владеет сторона (число в жёлтом кружке на карте). Итог каждой стороны — слава плюс гексы; в короткой партии вермахту считаются только гексы. Победителя программа не называет: сравните числа."]
    ]
    readonly property var legend: [
        ["road", "Дорога: каждый второй шаг по ней бесплатный"],
        ["village", "Посёлок: оборона сильнее на одну колонку"],
        ["city", "Город: оборона сильнее на две колонки"],
        ["fort", "Укрепление («гребёнка»): на одну колонку"],
        ["honour", "Число в кружке: очки гекса для владельца"],
        ["reinforcement-rkka", "Красный пунктир: сюда Красная армия выставляет резерв"],
        ["reinforcement-germany", "Серый пунктир: сюда вермахт выставляет резерв"],
        ["rkka", "Фишка Красной армии: сила – очки хода"],
        ["germany", "Фишка вермахта: сила – очки хода"],
        ["reduced", "Светлая фишка с полосой: ослаблена"],
        ["artillery", "Точка в рамке: артиллерия"],
        ["cavalry", "Одна диагональ: кавалерия"],
        ["tank", "Овал в рамке: танки"],
        ["fighter", "Истребители: сила – удар"],
        ["bomber", "Бомбардировщики"],
        ["composite", "Сводная группа"],
        ["lit", "Жёлтый гекс: сюда выбранная фишка может дойти"],
        ["selected", "Зелёный гекс: выбранная фишка"],
        ["target", "Красный гекс: цель атаки"],
        ["dark", "Тёмный гекс: вне района боя"],
        ["moved", "Загнутый угол: фишка уже ходила в этой фазе"],
        ["attacked", "Жёлтый крест: фишка уже атаковала в этом ходу"],
        ["check-on", "Зелёная галочка: фишка участвует в бою"],
        ["check-off", "Серая галочка: фишка в бою не участвует"],
        ["check-centre", "Красная галочка: атакованная фишка"],
        ["regen", "Зелёный плюс: фишка выбрана для пополнения"],
        ["named", "Рамка: фишка, о которой спрашивает окно"],
        ["orientir", "Жёлтое кольцо: куда идёт фишка"]
    ]

    Rectangle { anchors.fill: parent; color: "#000000"; opacity: 0.55; MouseArea { anchors.fill: parent } }
    Rectangle {
        id: panel
        anchors.fill: parent
        anchors.margins: Math.min(40 * s.u, parent.width * 0.02)
        radius: 22 * s.u
        color: "#efe6d2"
        border.color: "#6b5427"
        border.width: 6 * s.u
        Text {
            id: heading
            anchors.left: parent.left; anchors.top: parent.top
            anchors.right: close.left
            anchors.margins: 36 * s.u
            text: "Правила и знаки карты"
            color: "#1e1a14"
            font.pixelSize: 52 * s.u
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 12
            elide: Text.ElideRight
        }
        Btn {
            id: close
            objectName: "helpClose"
            u: s.u
            anchors.right: parent.right; anchors.top: parent.top; anchors.margins: 24 * s.u
            text: "Закрыть"
            onClicked: s.closed()
        }
        // The rules and the legend side by side on a wide window, one above the other on a
        // narrow one; each scrolls on its own.
        readonly property bool wide: width > 1500 * s.u
        Item {
            id: content
            anchors.left: parent.left; anchors.right: parent.right
            anchors.top: close.bottom; anchors.bottom: parent.bottom
            anchors.margins: 36 * s.u
            Flickable {
                id: rulesFlick
                x: 0; y: 0
                width: panel.wide ? content.width * 0.56 : content.width
                height: panel.wide ? content.height : content.height * 0.5 - 18 * s.u
                clip: true
                contentWidth: width
                contentHeight: rules.height
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: rules
                    width: rulesFlick.width - 16 * s.u
                    spacing: 24 * s.u
                    Repeater {
                        model: s.sections
                        Column {
                            width: rules.width
                            spacing: 8 * s.u
                            Text {
                                width: parent.width
                                text: modelData[0]
                                color: "#6b2a1a"; font.pixelSize: 40 * s.u; font.bold: true
                                wrapMode: Text.Wrap
                            }
                            Text {
                                width: parent.width
                                text: modelData[1]
                                color: "#1e1a14"; font.pixelSize: 32 * s.u
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
            Flickable {
                id: legendFlick
                x: panel.wide ? rulesFlick.width + 40 * s.u : 0
                y: panel.wide ? 0 : rulesFlick.height + 36 * s.u
                width: panel.wide ? content.width - x : content.width
                height: panel.wide ? content.height : content.height - y
                clip: true
                contentWidth: width
                contentHeight: legendColumn.height
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: legendColumn
                    width: legendFlick.width
                    spacing: 16 * s.u
                    Text {
                        text: "Знаки на карте"
                        color: "#6b2a1a"; font.pixelSize: 40 * s.u; font.bold: true
                    }
                    Grid {
                        id: legendGrid
                        columns: Math.max(1, Math.floor(legendColumn.width / (440 * s.u)))
                        columnSpacing: 24 * s.u
                        rowSpacing: 12 * s.u
                        readonly property real cell: (legendColumn.width - (columns - 1) * columnSpacing) / columns
                        Repeater {
                            model: s.legend
                            Row {
                                width: legendGrid.cell
                                spacing: 16 * s.u
                                MapLegend {
                                    id: mark
                                    objectName: "legend_" + modelData[0]
                                    width: 140 * s.u; height: 140 * s.u
                                    mark: modelData[0]
                                }
                                Text {
                                    width: parent.width - mark.width - parent.spacing
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData[1]
                                    color: "#1e1a14"; font.pixelSize: 28 * s.u
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Shortcut { sequence: "Escape"; enabled: s.visible; onActivated: s.closed() }
}
