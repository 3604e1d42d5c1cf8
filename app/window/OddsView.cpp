/*
 * Words the odds of the battle being prepared as a map for QML. Read takes the situation from the
 * game and has its dice outcomes counted, and Of turns both into text lines, a column heading and
 * rows of chances. Of works from its two arguments alone, so it needs no device.
 */
#include "app/window/OddsView.h"

#include <QVariantList>
#include <optional>
#include <string>

#include "core/device/Device.h"
#include "core/game/BattleOdds.h"
#include "core/game/CombatColumn.h"

namespace talver {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A shift with its sign, the minus as a minus sign.
QString Signed(int value) {
    if (value > 0) return QString("+%1").arg(value);
    // The sign is in the text already, so the number is negated: -3 gives one minus, not two.
    if (value < 0) return QString("−%1").arg(-value);
    return "0";
}

// A column as the table heads it: 1:1 ... 6:1; beyond the table its last column.
QString ColumnName(int column) {
    if (column < 0) return "меньше 1:1";
    // Columns count from 0: column 0 reads 1:1, and 7 is cut to 5 and reads 6:1.
    return QString("%1:1").arg(std::min(column, 5) + 1);
}

// A percentage as shown to the player: one decimal, with a decimal comma.
QString Shown(int count, int dice) {
    return Q(BattleOdds::Percent(count, dice)).replace('.', ',');
}

// `share` is the chance as a fraction, 9 of 36 giving 0.25; with no dice it is 0 rather than a
// division by zero.
QVariantMap Row(const char* label, int count, int dice, bool ours) {
    return {{"label", label},
            {"percent", Shown(count, dice)},
            {"share", dice > 0 ? static_cast<double>(count) / dice : 0.0},
            {"attacker", ours}};
}

}  // namespace

QVariantMap OddsView::Read(Device& d) {
    const std::optional<BattleSituation> situation = BattleOdds::Read(d.game);
    if (!situation) return {{"shown", false}};
    return Of(*situation, BattleOdds::Count(*situation));
}

QVariantMap OddsView::Of(const BattleSituation& s, const BattleOddsTable& t) {
    QStringList lines;
    QString column;
    // The order of the cases matters: an artillery strike is told first, then the lack of a ground
    // battle, and both leave `column` empty. The artillery defender comes before the general case
    // because its column is fixed.
    if (s.isArtImpact) {
        lines << QString("Артудар, сила с поправками %1").arg(s.artForce);
        if (s.artShielded) lines << "Цель защищена укреплением или бронёй";
    } else if (!t.groundBattle) {
        lines << "Атакующих сил нет: наземного боя не будет";
    } else if (s.defIsArtillery) {
        column = ColumnName(5);
        lines << QString("Силы %1 : %2; артиллерия в наземном бою всегда в колонке 6:1")
                     .arg(s.aggForce)
                     .arg(s.defForce);
    } else {
        column = ColumnName(t.Applied());
        // The brackets hold t.column, the heading t.Applied(). Support counts for the attacker as
        // it is, the defence doubled and against him: artAgg 2 and aviaAgg 1 show +3, artDef 1 and
        // aviaDef 1 show −4.
        lines << QString("Силы %1 : %2 (%3); поддержка %4, оборона %5, местность %6, погода %7")
                     .arg(s.aggForce)
                     .arg(s.defForce)
                     .arg(ColumnName(t.column))
                     .arg(Signed(s.artAgg + s.aviaAgg))
                     .arg(Signed(-2 * (s.artDef + s.aviaDef)))
                     .arg(Signed(CombatColumn::TerrainShift(s.fort)))
                     .arg(Signed(CombatColumn::WeatherShift(s.weather)));
    }
    if (!s.isArtImpact && s.airBattle) lines << "Сначала воздушный бой: учтён и его кубик";
    if (!s.isArtImpact && s.bombing) lines << "Бомбардировка не учтена";
    // The defender's counts are indexed by the fate's enum value.
    const auto fate = [&](DefenderFate f) { return t.defender[static_cast<std::size_t>(f)]; };
    QVariantList rows{
        Row("Без потерь", fate(DefenderFate::Holds), t.dice, false),
        Row("Потери", fate(DefenderFate::Loss), t.dice, false),
    };
    // A strike has no retreat and no attackers' losses, so it gets three rows where a battle gets
    // six.
    if (!s.isArtImpact) {
        rows << Row("Отступает", fate(DefenderFate::Retreat), t.dice, false)
             << Row("Потери и отступление", fate(DefenderFate::LossRetreat), t.dice, false);
    }
    rows << Row("Уничтожена", fate(DefenderFate::Destroyed), t.dice, false);
    if (!s.isArtImpact) rows << Row("Потери атакующих", t.attackerLoss, t.dice, true);
    return {{"shown", true}, {"column", column}, {"lines", lines}, {"rows", rows}};
}

}  // namespace talver
