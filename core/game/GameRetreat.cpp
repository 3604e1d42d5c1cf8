// The retreat of the attacked piece: one hex toward its own rear, or into the hex of a friendly
// neighbour that steps aside when every way back is blocked.

#include "core/game/BattleTexts.h"
#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {

namespace {

// A hex is free when no ground piece stands on it; aircraft never block.
bool IsFree(const std::array<Hex*, Game::HEX_MAX>& hexes, int hex) {
    return Functions::IsHex(hex) && hexes[hex] != nullptr && hexes[hex]->Token == 0;
}

}  // namespace

bool Game::Retreat() {
    const RetreatOrder& collection =
        TokenById(UnderAttack).IsRKKA ? directRetreatRKKA : directRetreatGermany;
    int to = FindRetreatHex(HexUnderAttack, collection);
    if (to >= 0) {
        HostLog(Cat("Фишку ", UnderAttack, " переместить на поле ", to, "."));
    } else {
        int from = -1;
        const int aside = FindNeiToken(collection, from);
        if (aside == -1) {
            HostLog(
                Cat("Уничтожить фишку ", UnderAttack, " из-за отсутствия путей к отступлению."));
            return false;
        }
        const int friendly = Hexes[from]->Token;
        HostLog(Cat("Фишку ", friendly, " переместить с поля ", from, " на поле ", aside,
                    ", а фишку ", UnderAttack, " - на поле ", from, "."));
        InstantMove(friendly, from, aside);
        to = from;
    }
    InstantMove(UnderAttack, HexUnderAttack, to);
    return true;
}

int Game::FindRetreatHex(int hex, const RetreatOrder& collection) const {
    for (const Direct direct : collection) {
        int nei = -1;
        if (Functions::GetNeiPos(hex, direct, nei) && IsFree(Hexes, nei)) return nei;
    }
    return -1;
}

int Game::FindNeiToken(const RetreatOrder& collection, int& hex) const {
    for (int direct = 0; direct < 6; ++direct) {
        int nei = -1;
        if (!Functions::GetNeiPos(HexUnderAttack, direct, nei) || Hexes[nei] == nullptr) continue;
        const int piece = Hexes[nei]->Token;
        if (piece <= 0 || SideOfPiece(piece) != Defender) continue;
        const int free = FindRetreatHex(nei, collection);
        if (free >= 0) {
            hex = nei;
            return free;
        }
    }
    hex = -1;
    return -1;
}

}  // namespace talver
