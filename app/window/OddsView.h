#pragma once
// What the odds panel shows while a battle is prepared, read for QML: the column that applies
// now with the shifts that make it, and the chance of each outcome for the attacked piece and
// for the attackers (BattleOdds). Empty (shown false) when no battle is prepared.

#include <QVariantMap>

namespace talver {

class Device;
struct BattleOddsTable;
struct BattleSituation;

class OddsView {
  public:
    static QVariantMap Read(Device& d);
    // The map of a situation and its odds (the panel's texts and rows).
    static QVariantMap Of(const BattleSituation& s, const BattleOddsTable& t);
};

}  // namespace talver
