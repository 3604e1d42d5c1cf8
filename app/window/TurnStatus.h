#pragma once
// Who acts now and in which phase, as the header tells the player on each device ("Ваш ход:
// передвижение", "Ход противника: подготовка к обороне"), and which first-match hint belongs to
// the moment. Worked out from the phase, the side acting and this device's side only.

#include <QString>
#include <QStringList>

#include "core/data/ComonTypes.h"

namespace talver {

class Device;

struct TurnStatus {
    QString text;       // the header's line
    bool mine = false;  // this device's player may act now
    // The first-match hints of this moment, in the order they are shown: "movement", "attack",
    // "aviation", "regen".
    QStringList hints;

    // `aviation`: this device's aviation panel holds aircraft to place.
    static TurnStatus Of(Phases phase, Side active, Side mine, bool aviation);
    static TurnStatus Of(const Device& d);
    // A number that differs whenever Of(d) may differ.
    static int Key(const Device& d);
};

}  // namespace talver
