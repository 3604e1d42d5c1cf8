// Replacement orders and the turn-6 reinforcements.
#include "core/game/Exchange.h"
#include "core/game/Game.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {

namespace {

// Lets a player restore weakened pieces or place new ones, and brings in the turn-6
// reinforcements. The first click stores a piece in SelectedToken; a second piece on the map or a
// button of the panel then completes the choice. The choice leaves as an order through Exchange,
// and the DoRegen methods apply such orders to Data, the cells and the pieces. CancelRegenSelect
// ends a selection, whether it was used or dropped.
void SetScore(Game& game, Side side, int score) {
    (side == Side::RKKA ? game.ScoreRKKA : game.ScoreGermany) = score;
}

// Writes what the Game fields hold at that moment, so SetScore has to run first.
void StoreScores(Game& game) {
    game.Data->SetParam(GameParams::ScoreRKKA, std::to_string(game.ScoreRKKA));
    game.Data->SetParam(GameParams::ScoreGermany, std::to_string(game.ScoreGermany));
}

}  // namespace

void Game::ShowRegenHexes() {
    for (const HexesInfo& row : Data->GetAllRegenHexes(Player_OnPC())) {
        // The ids index Hexes directly, so rows off the map are dropped.
        if (row.Id < 0 || row.Id >= HEX_MAX) continue;
        Hexes[row.Id]->Show(HexTypes::Available, true);
        // AfterClickHex tests this flag before offering the panel; the overlay alone would not
        // make the hex usable.
        Hexes[row.Id]->IsRegenEnable = true;
    }
}

void Game::SelectForRegen(Token& token) {
    if (token.Side() != Player_OnPC()) return;
    if (!SelectedToken) {
        // A piece at full strength has nothing to regain and cannot be the first pick.
        if (Data->GetTokenState(token.Id) == TokenState::Strong) return;
        SelectedToken = &token;
        if (const int hex = HexOf(token); hex >= 0) Hexes[hex]->Show(HexTypes::Selected, true);
        token.SetRegenHint(true);
        View->FillRegenPanel(
            Data->GetAllRegen(Player_OnPC(), token.Type, Data->GetTokenStar(token.Id), MyScore()),
            0);
        View->ShowRegenPanel(true);
        return;
    }
    Token& selected = *SelectedToken;
    if (&token == &selected) return;
    const bool typeFits = token.Type == ForceType::T
                              ? (selected.Type == ForceType::C || selected.Type == ForceType::I ||
                                 selected.Type == ForceType::T)
                              : token.Type == selected.Type;
    if (!typeFits) return;
    // The donor needs at least as many stars: 1 cannot restore 2, while equal stars are accepted.
    if (Data->GetTokenStar(token.Id) < Data->GetTokenStar(selected.Id)) return;
    const int oldId = selected.Id, donorId = token.Id;
    View->AskAboutPieces(
        "Пополнить фишку " + std::to_string(oldId) + " за счёт фишки " + std::to_string(donorId) +
            "?",
        {oldId, donorId},
        [this, oldId, donorId] {
            HostLog("Пополняется фишка " + std::to_string(oldId) + " за счёт фишки " +
                    std::to_string(donorId) + ".");
            Exchange.Issue(DoRegenFromMapOrder{oldId, donorId});
            CancelRegenSelect();
        },
        [this] { CancelRegenSelect(); });
}

// Whether a piece is selected decides between restoring it and placing a new one; `hex` matters
// only for the latter. The order carries the resulting score, not the price: 7 points less 2 stars
// sends 5, and SetScore writes that over the old value.
void Game::AfterClickRegenButton(int newTokenId, int star, int hex) {
    if (SelectedToken) {
        HostLog("Пополнение фишки " + std::to_string(SelectedToken->Id) + " через панель фишкой " +
                std::to_string(newTokenId) + ".");
        Exchange.Issue(
            DoRegenFromPanelOrder{Player_OnPC(), SelectedToken->Id, newTokenId, MyScore() - star});
    } else {
        HostLog("Выставление на карту фишки " + std::to_string(newTokenId) + " в гекс " +
                std::to_string(hex) + ".");
        Exchange.Issue(DoRegenFromHexOrder{Player_OnPC(), newTokenId, MyScore() - star, hex});
    }
    ShowScores();
    CancelRegenSelect();
}

// The panel is closed even when nothing is selected, as after opening it from an empty hex.
// SelectedToken is cleared last because the overlay and the hint are undone through it.
void Game::CancelRegenSelect() {
    View->ShowRegenPanel(false);
    if (!SelectedToken) return;
    if (const int hex = HexOf(*SelectedToken); hex >= 0) Hexes[hex]->Show(HexTypes::Off, true);
    SelectedToken->SetRegenHint(false);
    SelectedToken = nullptr;
}

void Game::DoRegenFromPanel(Side side, int oldTokenId, int newTokenId, int score) {
    SetScore(*this, side, score);
    StoreScores(*this);
    Data->SetTokenState(oldTokenId, TokenState::Strong);
    // The panel's piece is used up entirely, whatever the state of the piece it restores.
    Data->SetTokenState(newTokenId, TokenState::Empty);
    if (auto it = Tokens.find(oldTokenId); it != Tokens.end()) {
        it->second->SetVisualState(TokenState::Strong);
    }
    // Both devices show the points spent, not only the one that spent them.
    ShowScores();
}

void Game::DoRegenFromHex(Side side, int newTokenId, int score, int hex) {
    SetScore(*this, side, score);
    StoreScores(*this);
    Data->SetTokenPosition(newTokenId, hex, false);
    RecomputeHexScores();
    if (auto it = Tokens.find(newTokenId); it != Tokens.end()) it->second->VisualSetInHex(hex);
    // Taking the hex out of the enabled ones stops AfterClickHex from offering the panel for it
    // again, now that a piece stands there.
    if (hex >= 0 && hex < HEX_MAX) {
        Hex& cell = *Hexes[hex];
        cell.IsRegenEnable = false;
        cell.Token = newTokenId;
        cell.Show(HexTypes::Off, true);
    }
    ShowScores();
}

// The donor pays with one step: Strong drops to Half, anything else to Empty, while the restored
// piece becomes Strong.
void Game::DoRegenFromMap(int oldTokenId, int newTokenId) {
    auto donor = Tokens.find(newTokenId);
    Data->SetTokenState(oldTokenId, TokenState::Strong);
    if (Data->GetTokenState(newTokenId) == TokenState::Strong) {
        Data->SetTokenState(newTokenId, TokenState::Half);
        if (donor != Tokens.end()) donor->second->SetVisualState(TokenState::Half);
    } else {
        if (donor != Tokens.end()) {
            const int hex = HexOf(*donor->second);
            // Emptied only while it still names the donor, so another piece's place is not wiped.
            if (hex >= 0 && Hexes[hex]->Token == newTokenId) Hexes[hex]->Token = 0;
        }
        Data->SetTokenState(newTokenId, TokenState::Empty);
        if (donor != Tokens.end()) donor->second->SetVisualState(TokenState::Empty);
    }
    if (auto it = Tokens.find(oldTokenId); it != Tokens.end()) {
        it->second->SetVisualState(TokenState::Strong);
    }
}

// Places the reinforcements one after another, marking each hex at once. If two rows start on the
// same free hex, the first takes it and the second is sent on by GetFreeHex.
void Game::Deploy_6() {
    for (const TokensInfo& row : Data->GetAll_6()) {
        int h = row.Start_position;
        if (h < 0 || h >= HEX_MAX) continue;
        if (Hexes[h]->Token != 0) h = GetFreeHex(h);
        Hexes[h]->Token = row.Id;
        Data->SetTokenPosition(row.Id, h, false);
        if (auto it = Tokens.find(row.Id); it != Tokens.end()) it->second->VisualSetInHex(h);
    }
    RecomputeHexScores();
}

}  // namespace talver
