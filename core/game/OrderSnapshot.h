#pragma once
// What an order may change in the controller's memory, taken before the order and put back when
// the order fails part-way: the match fields of the controller (turn, phase, sides, weather,
// attack, scores), the occupant of every cell, the zone of control, and the whole per-phase
// state of every piece (hex, state, markers, allowance). Together with a rollback of the
// order's transaction it leaves the device as if the order had never been started; the view
// then draws the map again from that state.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/game/Game.h"
#include "core/game/Token.h"

namespace talver {

class OrderSnapshot {
  public:
    // Takes the state of game now.
    explicit OrderSnapshot(Game& game);

    // Puts the state taken back into the game (no piece is logged as moved) and shows it again:
    // turn, weather, scores, the buttons of the phase and the map.
    void Restore() const;

  private:
    // The state of one piece that the rules change during an order.
    struct PieceState {
        Token* token = nullptr;
        int HexId = -1;
        talver::TokenState State = talver::TokenState::Strong;
        int Distance = 0;
        bool WasMove = false;
        bool IsCheck = true;
        bool AttackDone = false;
        bool CheckShown = false;
        Token::CheckMark Check = Token::CheckMark::Unset;
        bool RegenHint = false;
    };
    // The match fields of the controller.
    struct MatchState {
        Side ActiveSide = Side::RKKA;
        Phases Phase = Phases::Movement;
        Side Aggressor = Side::RKKA;
        Side Defender = Side::Germany;
        int UnderAttack = 0;
        int HexUnderAttack = -1;
        talver::Weather Weather = Weather::Snow;
        int Turn = 1;
        int ScoreRKKA = 0, ScoreGermany = 0, ScoreHexRKKA = 0, ScoreHexGermany = 0;
        std::optional<int> WehrmachtWeather;
        std::vector<int> UnderAttackTokens;
        Token* SelectedToken = nullptr;
        std::string SecondPlayerName;
    };
    // The state of one cell that the rules change during an order.
    struct CellState {
        int Token = 0;
        bool IsRegenEnable = false;
    };

    void RestoreView() const;

    Game& game_;
    MatchState match_;
    std::array<CellState, Game::HEX_MAX> cells_{};
    std::array<bool, Game::HEX_MAX> influence_{};
    std::vector<PieceState> tokens_;
};

}  // namespace talver
