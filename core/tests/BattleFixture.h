#pragma once
// A battle arranged by hand on a fresh match: the map cleared, the pieces of the battle put on
// chosen hexes, the sectors, ticks and aircraft written, the controller's attack fields set.
// The battle report types at once (the typewriter off), and the host's log is recorded.

#include <string>
#include <string_view>
#include <vector>

#include "core/data/DbHash.h"
#include "core/db/DbConnection.h"
#include "core/game/BattleTexts.h"
#include "core/tests/PairFixture.h"

namespace talver::testing {

class BattleTest : public PairTest {
  protected:
    void SetUp() override {
        StartPair();
        for (Device* d : {&pair->Host(), &pair->Client()}) d->result.delay = 0;
        pair->HostLog().Subscribe(
            this, [this](LogLevel level, std::string_view, const std::string& line) {
                (level == LogLevel::Error ? errors : lines).push_back(line);
            });
    }
    void TearDown() override {
        pair->HostLog().Unsubscribe(this);
        PairTest::TearDown();
    }

    // The Red Army device is the host: its rules' lines are the ones recorded.
    Device& D() { return Rkka(); }
    Game& G() { return D().game; }

    // Takes every piece off the map, out of any battle sector and back to full strength with
    // no move, attack or defence this turn; both glory scores 0.
    static void ClearMap(Device& d) {
        d.game.Data->Con().Execute(
            "UPDATE Tokens SET position = NULL, selected = NULL, state = 'Strong', was_move = 0, "
            "was_attack = 0, was_defense = 0");
        for (Hex* cell : d.game.Hexes) cell->Token = 0;
        for (auto& [id, token] : d.game.Tokens) {
            token->SetVisualState(TokenState::Strong);
            token->VisualSetInHex(-1);
            token->SetOnBeginStep(false, false, d.game.Weather);
        }
        d.game.ScoreRKKA = d.game.ScoreGermany = 0;
        d.game.Data->SetParam(GameParams::ScoreRKKA, "0");
        d.game.Data->SetParam(GameParams::ScoreGermany, "0");
    }
    // Puts a piece (or an aircraft) on a hex, in the database and in the picture.
    static void Place(Device& d, int id, int hex) {
        Token& token = *d.game.Tokens.at(id);
        d.game.Data->SetTokenPosition(id, hex, token.IsAvia);
        if (!token.IsAvia) d.game.Hexes[hex]->Token = id;
        token.VisualSetInHex(hex);
    }
    static void Reduce(Device& d, int id) {
        d.game.Data->SetTokenState(id, TokenState::Half);
        d.game.Tokens.at(id)->SetVisualState(TokenState::Half);
    }
    // A battle sector; negative for an unticked piece.
    static void Sector(Device& d, int id, int sector) { d.game.Data->SetTokenSelected(id, sector); }
    // The aggressor's attack on the piece standing on `hex`, in the aggressor's preparation.
    static void Attack(Device& d, Side aggressor, int hex, Weather weather) {
        Game& g = d.game;
        g.Aggressor = aggressor;
        g.Defender = aggressor == Side::RKKA ? Side::Germany : Side::RKKA;
        g.ActiveSide = aggressor;
        g.Phase = Phases::PrepareAggressor;
        g.Weather = weather;
        g.HexUnderAttack = hex;
        g.UnderAttack = g.Hexes[hex]->Token;
        Sector(d, g.UnderAttack, 0);
    }
    // Ends the arrangement: zone of control and hex scores as the map now stands.
    void Arranged(Device& d) {
        d.game.BuildInfluence();
        d.game.RecomputeHexScores();
        lines.clear();
        errors.clear();
    }

    // The report as shown, top to bottom: text lines as typed, a double pictogram as
    // "[before>after]" with " x" for the cross and " esc" for the retreat mark, and the grid
    // as "[grid id ...]".
    static std::vector<std::string> Report(Device& d) {
        std::vector<std::string> out;
        const WindowResult& w = d.result;
        for (const WindowResult::ReportEntry& entry : w.reportOrder) {
            if (!w.Element(entry).shown) continue;
            switch (entry.kind) {
                case WindowResult::ReportEntry::Kind::Line:
                    out.push_back(w.outputLines[static_cast<std::size_t>(entry.index)].text);
                    break;
                case WindowResult::ReportEntry::Kind::Pictogram: {
                    const Pictogram& p = w.pictograms[static_cast<std::size_t>(entry.index)];
                    out.push_back(Cat("[", p.leftToken.sprite, ">", p.rightToken.sprite,
                                      p.cross.shown ? " x" : "", p.escape.shown ? " esc" : "",
                                      "]"));
                    break;
                }
                case WindowResult::ReportEntry::Kind::Grid: {
                    std::string grid = "[grid";
                    for (const Pictogram& cell : w.singlePictograms) {
                        if (cell.shown) grid += " " + cell.leftToken.sprite;
                    }
                    out.push_back(grid + "]");
                    break;
                }
            }
        }
        return out;
    }
    // The report lines from the one equal to `first` up to and including the next "\n" line.
    static std::vector<std::string> Section(const std::vector<std::string>& report,
                                            const std::string& first) {
        std::vector<std::string> out;
        bool in = false;
        for (const std::string& line : report) {
            in = in || line == first;
            if (!in) continue;
            out.push_back(line);
            if (line == "\n") break;
        }
        return out;
    }
    bool Logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool LoggedStartingWith(const std::string& prefix) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    // Database reads of one piece.
    static TokenState StateOf(Device& d, int id) { return d.game.Data->GetTokenState(id); }
    // The piece's hex in the database; -1 off the map.
    static int PositionOf(Device& d, int id) {
        return d.game.Data->Con().ReadText("SELECT position FROM Tokens WHERE id = ?1", {id})
                   ? d.game.Data->GetTokenPosition(id)
                   : -1;
    }
    std::string HexOwner(int hex) {
        return G()
            .Data->Con()
            .ReadText("SELECT owner FROM Hexes WHERE id = ?1", {hex})
            .value_or("");
    }
    static std::string Param(Device& d, GameParams key) {
        return d.game.Data->GetParam(key).value_or("");
    }

    static constexpr const char* kGreetingRKKA = "Товарищ командующий!\nРезультат боя:\n\n";
    static constexpr const char* kFollowUp =
        "получают возможность перемещения в любой соседний свободный гекс.\n";

    std::vector<std::string> lines;   // the rules' lines of the host
    std::vector<std::string> errors;  // errors of the host
};

}  // namespace talver::testing
