// The turn and phase machine: who may act when.
#include "core/game/Exchange.h"
#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"
#include "core/platform/FrameLoop.h"
#include "net/util/Random.h"

namespace talver {

namespace {

// Drives a turn: the Red Army moves, then the Wehrmacht, then both replace pieces with ActiveSide
// at None, and the second RegenDone starts the next turn. A battle interrupts Movement, passing
// control to the defender and then back to the aggressor. Phase and ActiveSide are changed in
// memory, stored through Data and then shown by ButtonsOnOff, which derives the controls from
// them. The Visual methods only redraw a battle phase from state already set, so they come last.
Side OtherSide(Side side) {
    return side == Side::Germany ? Side::RKKA : Side::Germany;
}

std::string SideName(Side side) {
    return std::string(Name(side));
}

}  // namespace

// Rebuilds the complete set of controls from the current state, so it must be called after Phase,
// ActiveSide, matchOver_ or turn5_ changes, not before.
void Game::ButtonsOnOff() {
    const bool mine = ActiveSide == Player_OnPC();
    const bool isArt = Data->IsArtImpact(Aggressor);
    const bool isMissing = Data->IsMissingTokens(Aggressor);
    const bool prep = Phase == Phases::PrepareDefender || Phase == Phases::PrepareAggressor;
    Controls c;
    c.pass = Phase == Phases::Movement && mine;
    c.ready = Phase == Phases::PrepareDefender && mine;
    c.go = Phase == Phases::PrepareAggressor && mine && (!isMissing || isArt);
    // With None both players may finish. Once the Red Army player has, ActiveSide is Germany: the
    // Wehrmacht device keeps its button and the other gets fogRegen.
    c.regen = Phase == Phases::Regen && (mine || ActiveSide == Side::None);
    c.avia = prep && !(isArt && Phase == Phases::PrepareAggressor) && Weather != Weather::Snow;
    c.fog = (Phase == Phases::Movement || Phase == Phases::PrepareAggressor) && !mine;
    c.fogSupport = Phase == Phases::PrepareDefender && !mine;
    c.fogRegen = Phase == Phases::Regen && !mine && ActiveSide != Side::None;
    c.map = Phase == Phases::Regen || Phase == Phases::Movement;
    // The answer to the turn-5 question is given: nothing more to finish meanwhile.
    if (turn5_ == Turn5::Answered) c.regen = false;
    // The match is over: no button of the match, the map shaded under the result.
    if (matchOver_) c = Controls{.fog = true};
    View->ShowControls(c);
}

// Called at the end of a side's movement. From the Red Army it hands over to Germany within the
// same turn; from Germany it closes the turn.
void Game::ChangeStep() {
    for (auto& [id, token] : Tokens) token->SetOnBeginStep(false, false, Weather);
    if (ActiveSide != Side::Germany) {
        Aggressor = ActiveSide = Side::Germany;
        Defender = Side::RKKA;
        Data->SetParam(GameParams::ActiveSide, std::to_string(static_cast<int>(ActiveSide)));
        HostLog("Передача хода к " + SideName(ActiveSide));
        UnderAttack = 0;
        HexUnderAttack = -1;
        ButtonsOnOff();
        HideAllHex();
        BuildInfluence();
        if (Player_OnPC() == Side::Germany) ShowAllAttackedHexes();
        return;
    }
    // Tested before the point is added, so the last turn ends the match without the Wehrmacht's
    // extra point or a replacement phase.
    if (Turn >= TURN_MAX) {
        ShowFinalDialog(false);
        return;
    }
    ScoreGermany += 1;
    ShowScores();
    Phase = Phases::Regen;
    Defender = Aggressor = ActiveSide = Side::None;
    Data->SetParam(GameParams::ActiveSide, std::to_string(static_cast<int>(ActiveSide)));
    Data->SetParam(GameParams::Phase, std::to_string(static_cast<int>(Phase)));
    Data->SetParam(GameParams::ScoreGermany, std::to_string(ScoreGermany));
    ButtonsOnOff();
    HideAllHex();
    // Follows HideAllHex, which would switch these overlays off again.
    ShowRegenHexes();
    // A piece still selected from the movement phase would otherwise be taken by SelectForRegen as
    // the one to replenish.
    CancelRegenSelect();
}

void Game::OnClickRegenDone() {
    // Once the turn-5 question is answered, even while its window still fades out, the
    // answer stands; a question replaced by another window unanswered is asked again.
    if (matchOver_ || turn5_ == Turn5::Answered) return;
    if (turn5_ == Turn5::Asked && View->IsDialogShown()) return;
    CancelRegenSelect();
    // Drawn once here and carried in the order, so that the devices do not each draw a weather of
    // their own.
    const int weather = platform_.Rnd.Next(4);
    Exchange.Issue(RegenDoneOrder{Player_OnPC(), weather, false});
}

// Takes effect in two steps: the first call leaves the other side active, the second goes on to
// the next turn. If the Red Army finishes with 2 and the Wehrmacht with 1, the turn gets weather
// 1; in the reverse order the kept WehrmachtWeather still gives 1.
void Game::RegenDone(Side side, int weather, bool isContinueAfter5) {
    // Both players may finish at the same moment, each device then applying its own press
    // first: the next turn takes the weather drawn by the Wehrmacht player's press, which both
    // devices hold whatever the order of arrival.
    if (side == Side::Germany) WehrmachtWeather = weather;
    if (ActiveSide == Side::None) {
        ActiveSide = side == Side::RKKA ? Side::Germany : Side::RKKA;
        Data->SetParam(GameParams::ActiveSide, std::to_string(static_cast<int>(ActiveSide)));
        ButtonsOnOff();
        return;
    }
    // The weather of this order counts only when no Wehrmacht draw is held.
    weather = WehrmachtWeather.value_or(weather);
    if (Turn != 5 || isContinueAfter5) {
        NewTurn(weather);
        return;
    }
    // Only the Wehrmacht player's device asks; the other one waits with Germany active, under the
    // replacement shade.
    if (Player_OnPC() == Side::Germany) {
        HostLog("5 ходов!");
        // The answer is final: while it waits, the question cannot be asked again.
        turn5_ = Turn5::Asked;
        View->OpenDialog(
            "Было пройдено 5 ходов. Желаете закончить?", true,
            [this] {
                AnswerTurn5();
                platform_.Frames.After(this, 500,
                                       [this] { Exchange.Issue(ShowFinalDialogOrder{}); });
            },
            [this, weather] {
                AnswerTurn5();
                platform_.Frames.After(this, 500, [this, weather] {
                    // Sent as the Red Army's so that WehrmachtWeather is not overwritten.
                    // ActiveSide is Germany by then, so the order passes the None test, and the
                    // true flag carries it past the turn-5 test into NewTurn.
                    Exchange.Issue(RegenDoneOrder{Side::RKKA, weather, true});
                });
            });
    }
    // Stored, so that both files agree even when the two presses crossed each other.
    ActiveSide = Side::Germany;
    Data->SetParam(GameParams::ActiveSide, std::to_string(static_cast<int>(ActiveSide)));
    ButtonsOnOff();
}

// Locks the answer in: ButtonsOnOff takes the replacement-done button away, and OnClickRegenDone
// ignores presses during the delay before the order is issued.
void Game::AnswerTurn5() {
    turn5_ = Turn5::Answered;
    ButtonsOnOff();
}

void Game::NewTurn(int weather) {
    // The draw and the question belong to the replacement phase just ended and must not reach the
    // next one.
    WehrmachtWeather.reset();
    turn5_ = Turn5::None;
    Phase = Phases::Movement;
    Aggressor = ActiveSide = Side::RKKA;
    Defender = Side::Germany;
    Turn += 1;
    View->ShowTurn(Turn);
    const std::string turnText = std::to_string(Turn);
    View->OpenDialog("<align=center>Начинается ход " + turnText + ".</align>", false, {}, {});
    HostLog("Начинается ход " + turnText + ".");
    // The number comes with an order; the mask keeps it within 0 to 3, so 5 would become 1.
    Weather = static_cast<talver::Weather>(weather & 3);
    View->ShowWeather(Weather);
    HostLog("Смена погоды на " + std::string(Name(Weather)));

    // Turn is already raised, so the reinforcements arrive as turn 6 opens, before the scores and
    // the influence are computed.
    if (Turn == 6) Deploy_6();
    Data->SetParam(GameParams::ActiveSide, std::to_string(static_cast<int>(ActiveSide)));
    Data->SetParam(GameParams::Phase, std::to_string(static_cast<int>(Phase)));
    Data->SetParam(GameParams::Turn, turnText);
    Data->SetParam(GameParams::Weather, std::string(Name(Weather)));
    Data->ResetAllTokenMoves();

    HostLog("Передача хода к " + SideName(Aggressor));
    UnderAttack = 0;
    HexUnderAttack = -1;
    RecomputeHexScores();
    ShowScores();
    ButtonsOnOff();
    HideAllHex();
    BuildInfluence();
    if (Player_OnPC() == Side::RKKA) ShowAllAttackedHexes();
    for (auto& [id, token] : Tokens) token->SetOnBeginStep(false, false, Weather);
}

// Opens a battle over the given hex. Aggressor and Defender stay as they are; only ActiveSide
// flips. A hex off the map leaves UnderAttack at 0.
void Game::ChangeControlToDefender(int hex) {
    HostLog("Управление передано О.");
    Phase = Phases::PrepareDefender;
    ActiveSide = OtherSide(ActiveSide);
    HexUnderAttack = hex;
    UnderAttack = (hex >= 0 && hex < HEX_MAX) ? Hexes[hex]->Token : 0;
    Data->SetParam(GameParams::Phase, std::to_string(static_cast<int>(Phase)));
    Data->SetParam(GameParams::ActiveSide, std::to_string(static_cast<int>(ActiveSide)));
    // Needs UnderAttack and HexUnderAttack set above, and has to be stored before the redraw,
    // which reads the selected pieces back from Data.
    BuildDaisyInDB();
    VisualChangeControlToDefender();
}

// Records which pieces may take part and where they stand around the target: 0 is the target
// itself, 1 to 6 the neighbours, 7 to 18 the second ring.
void Game::BuildDaisyInDB() {
    Data->ResetAllTokenSelect();
    Data->SetTokenSelected(UnderAttack, std::optional<int>(0));
    auto isArtillery = [this](int id) { return Data->GetTokenForceType(id) == ForceType::A; };
    // A piece of the second ring joins only as artillery that has not attacked, of the
    // aggressor or, not having defended, of the defender.
    auto secondRing = [&](int hex, int sector) {
        const int id = Hexes[hex]->Token;
        if (id <= 0 || !isArtillery(id) || Data->IsTokenAttack(id)) return;
        if (SideOfPiece(id) == Aggressor ||
            (SideOfPiece(id) == Defender && !Data->IsTokenDefense(id))) {
            Data->SetTokenSelected(id, std::optional<int>(sector));
        }
    };
    for (int d = 0; d < 6; ++d) {
        int n = -1;
        if (!Functions::GetNeiPos(HexUnderAttack, static_cast<Direct>(d), n)) continue;
        const int id = Hexes[n]->Token;
        // Beside the target any piece of the aggressor that has not attacked joins, while the
        // defender contributes only artillery that has neither attacked nor defended.
        if (id > 0 && !Data->IsTokenAttack(id)) {
            const bool joins =
                SideOfPiece(id) == Aggressor ||
                (SideOfPiece(id) == Defender && isArtillery(id) && !Data->IsTokenDefense(id));
            if (joins) Data->SetTokenSelected(id, std::optional<int>(d + 1));
        }
        int m = -1;
        // Each sector owns two hexes of the second ring, straight on and one turn further. Sector
        // 0 gives 7 and 8, sector 5 gives 17 and 18, its turn wrapping round to direction 0.
        if (Functions::GetNeiPos(n, static_cast<Direct>(d), m)) secondRing(m, 2 * d + 7);
        if (Functions::GetNeiPos(n, static_cast<Direct>((d + 1) % 6), m)) secondRing(m, 2 * d + 8);
    }
}

void Game::VisualChangeControlToDefender() {
    BuildBattleSpot(HexUnderAttack);
    if (HexUnderAttack >= 0) Hexes[HexUnderAttack]->Show(HexTypes::Attacked, true);
    ButtonsOnOff();
    // Check marks are cleared on all pieces first, so that only the defender's artillery offers
    // one in this phase.
    for (auto& [id, token] : Tokens) token->ShowCheck(false);
    for (const TokensSelected& art : Data->GetArtTokensForDefender(Defender)) {
        auto it = Tokens.find(art.Id);
        if (it == Tokens.end()) continue;
        it->second->ShowCheck(true);
        it->second->SetCheck(art.Selected > 0, false);
    }
    if (ActiveSide == Player_OnPC() && Weather != Weather::Snow) {
        View->FillAviaPanel(Data->GetAllAvia(Defender));
    }
}

// Hands the battle back to the attacking side. The selection is not rebuilt, so what was chosen in
// the defender's phase stays stored.
void Game::ChangeControlToAggressor() {
    HostLog("Управление передано А.");
    Phase = Phases::PrepareAggressor;
    ActiveSide = OtherSide(ActiveSide);
    Data->SetParam(GameParams::Phase, std::to_string(static_cast<int>(Phase)));
    Data->SetParam(GameParams::ActiveSide, std::to_string(static_cast<int>(ActiveSide)));
    VisualChangeControlToAggressor();
}

void Game::VisualChangeControlToAggressor() {
    BuildBattleSpot(HexUnderAttack);
    if (HexUnderAttack >= 0) Hexes[HexUnderAttack]->Show(HexTypes::Attacked, true);
    ButtonsOnOff();
    bool first = true;
    for (const TokensSelected& row : Data->GetAllSelected()) {
        // Rows without a piece are skipped before `first` is cleared, so the flag goes to the
        // first piece actually found.
        auto it = Tokens.find(row.Id);
        if (it == Tokens.end()) continue;
        // Zero counts as checked here, which includes the target; the defender's view requires a
        // value above zero.
        it->second->SetCheck(row.Selected >= 0, first);
        it->second->ShowCheck(true);
        first = false;
    }
    if (Weather != Weather::Snow) View->FillAviaPanel(Data->GetAllAvia(Player_OnPC()));
}

}  // namespace talver
