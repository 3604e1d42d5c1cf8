// Attack selection, ticks, the battle area and the opponent's zone of control.
#include "core/game/Exchange.h"
#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"
#include "core/platform/FrameLoop.h"

namespace talver {

// Carries an attack from the marking of possible targets to its end, and places the aircraft that
// join it. ShowAllAttackedHexes marks enemy pieces beside this device's ground pieces that have
// not yet attacked, PrepareToAttackAsync takes one target and hands control to the defender after
// a delay, and CancelBattle returns to movement. UnderAttack and HexUnderAttack describe the
// prepared attack and are set and cleared together. Ticks, the hand-over and the cancellation are
// issued as orders through Exchange.
void Game::ShowAllAttackedHexes() {
    UnderAttackTokens.clear();
    const std::unordered_map<int, TokenTurnMarks>& marks = Data->GetAllTurnMarks();
    const auto marksOf = [&marks](int id) {
        const auto it = marks.find(id);
        return it == marks.end() ? TokenTurnMarks{} : it->second;
    };
    for (auto& [id, token] : Tokens) {
        if (token->Side() != Player_OnPC() || token->IsAvia) continue;
        const int hex = HexOf(*token);
        if (hex < 0) continue;
        const TokenTurnMarks own = marksOf(id);
        if (own.State == TokenState::Empty || own.WasAttack) continue;
        for (int n : Functions::GetNeighbours(hex)) {
            // A cell value of 0 means no piece, so it is dropped before the side is looked up.
            const int target = Hexes[n]->Token;
            if (target <= 0 || SideOfPiece(target) == Player_OnPC()) continue;
            if (marksOf(target).WasDefense) continue;
            // A target beside two own pieces is pushed twice, so the size of this list is not the
            // number of distinct targets.
            UnderAttackTokens.push_back(target);
            Hexes[n]->Show(HexTypes::Attacked, true);
        }
    }
}

// Rebuilt from nothing, because a piece that moved or died may have been the only source of a
// marked hex. The result depends on Player_OnPC, so the two devices hold different arrays.
void Game::BuildInfluence() {
    Influence.fill(false);
    for (auto& [id, token] : Tokens) {
        if (token->Side() == Player_OnPC() || token->IsAvia) continue;
        const int hex = HexOf(*token);
        if (hex < 0) continue;
        Influence[hex] = true;
        for (int n : Functions::GetNeighbours(hex)) Influence[n] = true;
    }
}

void Game::PrepareToAttackAsync(Vector2 pixelPoint, int token, int hex) {
    // One attack at a time: a second declaration while one waits for its hand-over does nothing.
    if (Phase != Phases::Movement || UnderAttack != 0) return;
    HostLog("Атака фишки " + std::to_string(token) + ".");
    UnderAttack = token;
    HexUnderAttack = hex;
    HideAllHex();
    ButtonsOnOff();
    View->CenterMap(pixelPoint);
    platform_.Frames.After(this, 1000, [this, hex] {
        Exchange.Issue(ChangeControlToDefenderOrder{hex});
        // The phase tells whether the order took effect: any phase other than Movement means the
        // defender has control and the attack stays prepared.
        if (Phase != Phases::Movement) return;
        // The hand-over was not given: the attack is off and another may be declared.
        UnderAttack = 0;
        HexUnderAttack = -1;
        ButtonsOnOff();
        // Brings back the target marks that HideAllHex removed when the attack was declared.
        ShowAllAttackedHexes();
    });
}

void Game::SelectForBattle(Token& token) {
    if (token.Id == UnderAttack && Player_OnPC() == Aggressor) {
        View->AskAboutPieces("<align=center>Отменить бой?</align>", {token.Id},
                             [this] { CancelBattleOnAggressor(); }, {});
        return;
    }
    if (token.Side() == Player_OnPC() && token.IsVisibleCheck()) {
        // The order carries the wanted tick rather than a request to flip it, so its meaning does
        // not depend on the state in which it is applied.
        Exchange.Issue(SetTokenSelectedOrder{token.Id, !token.IsCheck});
    }
}

void Game::SetTokenSelected(int id, bool isOn) {
    if (auto it = Tokens.find(id); it != Tokens.end()) it->second->SetCheck(isOn, false);
    Data->SetTokenSelected(id, isOn);
    HostLog("Отметка на фишке " + std::to_string(id) + ": " + (isOn ? "True" : "False"));
    if (Player_OnPC() == Aggressor) ButtonsOnOff();
}

void Game::CancelBattleOnAggressor() {
    HostLog("Отмена/завершение атаки.");
    Exchange.Issue(CancelBattleOrder{});
    // Must follow the cancel order, since CancelBattle hides all hex marks. After a battle the
    // turn marks leave out pieces that have already attacked or defended.
    ShowAllAttackedHexes();
}

void Game::CancelBattle() {
    HostLog("Завершение боя");
    Phase = Phases::Movement;
    Data->SetParam(GameParams::Phase, std::to_string(static_cast<int>(Phase)));
    Data->ResetAllAvia();
    UnderAttack = 0;
    HexUnderAttack = -1;
    Data->ResetAllTokenSelect();
    for (auto& [id, token] : Tokens) {
        token->ShowCheck(false);
        token->SetCheck(true, false);
        if (token->IsAvia) token->VisualSetInHex(-1);
    }
    HideAllHex();
    ButtonsOnOff();
}

void Game::BuildBattleSpot(int hex) {
    for (Hex* cell : Hexes) cell->Show(HexTypes::Dark, true);
    if (hex < 0 || hex >= HEX_MAX) return;
    // Lights the two rings around the hex. From each neighbour, one step on in direction d and one
    // in d + 1 reach two cells of the outer ring, 6 + 12 in all away from the map edge; for d = 5
    // the second step wraps to direction 0.
    for (int d = 0; d < 6; ++d) {
        int n = -1;
        if (!Functions::GetNeiPos(hex, static_cast<Direct>(d), n)) continue;
        Hexes[n]->Show(HexTypes::Off, true);
        int m = -1;
        if (Functions::GetNeiPos(n, static_cast<Direct>(d), m)) Hexes[m]->Show(HexTypes::Off, true);
        if (Functions::GetNeiPos(n, static_cast<Direct>((d + 1) % 6), m)) {
            Hexes[m]->Show(HexTypes::Off, true);
        }
    }
}

// ---- aviation ----

bool Game::IsValid(int aviaId, int hexId) const {
    if (HexUnderAttack < 0 || hexId < 0 || hexId >= HEX_MAX) return false;
    bool inArea = hexId == HexUnderAttack;
    for (int n : Functions::GetNeighbours(HexUnderAttack)) inArea = inArea || n == hexId;
    if (!inArea || Data->IsAviaBusy(hexId)) return false;
    auto it = Tokens.find(aviaId);
    if (it == Tokens.end()) return false;
    const Token& avia = *it->second;
    // Type B is tied to a ground target: the aggressor's may go only to the attacked hex, the
    // defender's only to a hex holding an aggressor's piece.
    if (avia.Type != ForceType::B) return true;
    if (avia.Side() == Aggressor) return hexId == HexUnderAttack;
    const int ground = Hexes[hexId]->Token;
    return ground != 0 && SideOfPiece(ground) == Aggressor;
}

std::string Game::GetSturmRole(int hexId) {
    const int k = (hexId >= 0 && hexId < HEX_MAX) ? Hexes[hexId]->Token : 0;
    if (k == 0) return "Истребитель";
    // Tested before ownership, so during PrepareDefender the attacked piece's hex gives this role
    // on either device.
    if (k == UnderAttack && Phase == Phases::PrepareDefender) return "Штурмовик";
    const bool own = SideOfPiece(k) == Player_OnPC();
    if (!own) return "Бомбардировщик";
    if (k != UnderAttack) return Phase == Phases::PrepareDefender ? "Истребитель" : "Штурмовик";
    LogError("Неверное определение роли самолёта в гексе " + std::to_string(hexId) + ".");
    return "";
}

void Game::SetAvia(int hexId, int tokenId) {
    HostLog("hexId = " + std::to_string(hexId) + ", tokenId = " + std::to_string(tokenId));
    if (auto it = Tokens.find(tokenId); it != Tokens.end()) it->second->VisualSetInHex(hexId);
    Data->SetTokenPosition(tokenId, hexId, true);
}

void Game::ResetAvia(Side side) {
    Data->ResetAllAvia(side);
    for (auto& [id, token] : Tokens) {
        if (token->IsAvia && token->Side() == side) token->VisualSetInHex(-1);
    }
    // Read after the reset, so the panel shows the aircraft as they stand once withdrawn.
    if (ActiveSide == Player_OnPC()) View->FillAviaPanel(Data->GetAllAvia(side));
}

}  // namespace talver
