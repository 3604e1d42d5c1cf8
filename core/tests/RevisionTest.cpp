// The revisions of the view models: every change of what an object shows moves its revision,
// reads and quiet frames leave it alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/tests/PositionFixture.h"

namespace talver::testing {
namespace {

constexpr int PIECE = 123;  // a Red Army tank
constexpr int CELL = 90;

// One row of the table behind ChangeMovesTheRevision. Both functions take the device as an
// argument because the rows are built while the tests are being registered, before a fixture and
// its devices exist; nothing in a row may hold on to a device.
struct RevisionCase {
    const char* name;
    std::function<uint64_t(Device&)> revision;
    std::function<void(Device&)> change;
    bool sameAgainIsQuiet;  // the same change made twice moves the revision once
};

// Rows marked false are still changed twice, but the test checks nothing after their second
// change. A new row needs a name of its own made of letters and digits, since the name becomes
// part of the test's name.
std::vector<RevisionCase> Cases() {
    auto main = [](Device& d) { return d.screenMain.Revision(); };
    auto piece = [](Device& d) { return d.screenMain.Piece(PIECE)->Revision(); };
    auto cell = [](Device& d) { return d.screenMain.cells[CELL].Revision(); };
    return {
        {"TurnTitle", main, [](Device& d) { d.screenMain.ShowTurn(7); }, true},
        {"Scores", main, [](Device& d) { d.screenMain.ShowScore(1, 2, 3, 4); }, true},
        {"Weather", main, [](Device& d) { d.screenMain.ShowWeather(Weather::Cold); }, true},
        {"Controls", main,
         [](Device& d) {
             d.screenMain.SetInterfaceOnOff(true, true, true, true, true, true, true, true, false);
         },
         true},
        {"RegenPanel", main, [](Device& d) { d.screenMain.ShowRegenPanelOnOff(true); }, true},
        {"Orientir", main,
         [](Device& d) {
             d.screenMain.SetOrientir({5, 6, 0});
         },
         true},
        {"PieceState", piece,
         [](Device& d) { d.game.Tokens.at(PIECE)->SetVisualState(TokenState::Half); }, true},
        {"PieceCheck", piece, [](Device& d) { d.game.Tokens.at(PIECE)->ShowCheck(true); }, true},
        {"PieceAttackMarker", piece, [](Device& d) { d.game.Tokens.at(PIECE)->SetPanAttack(true); },
         true},
        {"PiecePlace", piece, [](Device& d) { d.game.Tokens.at(PIECE)->VisualSetInHex(CELL); },
         true},
        {"CellOverlay", cell,
         [](Device& d) { d.game.Hexes[CELL]->Show(HexTypes::Available, true); }, true},
        {"LobbyNotice", [](Device& d) { return d.lobby.Revision(); },
         [](Device& d) { d.lobby.PrintError("Игрок вышел."); }, true},
        {"Dialog", [](Device& d) { return d.dialog.Revision(); },
         [](Device& d) { d.dialog.Open("Вопрос?", true, {}, {}); }, false},
        {"Report", [](Device& d) { return d.result.Revision(); },
         [](Device& d) { d.result.Append("Строка."); }, false},
        {"AviaChip", [](Device& d) { return d.screenMain.drags[0]->Revision(); },
         [](Device& d) { d.screenMain.drags[0]->ShowChip(true); }, true},
        {"MapView", [](Device& d) { return d.screenMain.map.Revision(); },
         [](Device& d) {
             d.screenMain.map.CenteringMap(Functions::HexToPixel(CELL));
             // Thirty steps of 1/60 make half a second of map time, all spent before the test
             // reads the revision again.
             for (int i = 0; i < 30; ++i) d.screenMain.map.Update(1.0f / 60);
         },
         false},
        {"NameScreen", [](Device& d) { return d.screenName.Revision(); },
         [](Device& d) { d.screenName.Open(); }, true},
        {"NameTyped", [](Device& d) { return d.screenName.Revision(); },
         [](Device& d) {
             d.screenName.Open();
             // The new text is whatever the field holds after Open plus one letter, so it differs
             // from the text it replaces on a second run too.
             d.screenName.inputField.SetText(d.screenName.inputField.text + "а");
         },
         false},
        {"RegenChip", [](Device& d) { return d.screenMain.regenButtons[0]->Revision(); },
         [](Device& d) { d.screenMain.regenButtons[0]->Show(true); }, true},
    };
}

// Serves both the TEST_P table and the plain TEST_F cases below; GetParam may be called only from
// the TEST_P, as the others have no parameter.
class RevisionTest : public PositionTest, public ::testing::WithParamInterface<RevisionCase> {
  protected:
    // Every revision of the device's view models.
    static std::vector<uint64_t> All(Device& d) {
        // The main screen must stay first, because ReadsAndQuietFramesLeaveEveryRevision
        // overwrites element 0 by position. Snapshots are compared by length and order, so a piece
        // or chip added between two of them shows up as a difference as well.
        std::vector<uint64_t> all{d.screenMain.Revision(),  d.lobby.Revision(),
                                  d.dialog.Revision(),      d.result.Revision(),
                                  d.finalDialog.Revision(), d.screenMain.map.Revision(),
                                  d.screenName.Revision()};
        for (const auto& [id, piece] : d.screenMain.pieces) all.push_back(piece->Revision());
        for (const HexPicture& cell : d.screenMain.cells) all.push_back(cell.Revision());
        for (const auto& chip : d.screenMain.drags) all.push_back(chip->Revision());
        for (const auto& chip : d.screenMain.regenButtons) all.push_back(chip->Revision());
        return all;
    }
    // Lets the opening dialog and its fades end.
    void Quiet() {
        // A failed ASSERT here leaves only this helper: the calling test is marked as failed but
        // still runs on.
        pair->Advance(3000);
        ASSERT_TRUE(pair->Settle());
    }
};

TEST_P(RevisionTest, ChangeMovesTheRevision) {
    const RevisionCase& c = GetParam();
    // Has to come before the first reading, or a fade still running could move the revision and be
    // taken for the effect of the change.
    Quiet();
    Device& d = Rkka();
    const uint64_t before = c.revision(d);
    c.change(d);
    const uint64_t after = c.revision(d);
    EXPECT_GT(after, before);
    // The change is repeated for every row, but only rows whose second call sets what is already
    // there must keep the revision at `after`.
    c.change(d);
    if (c.sameAgainIsQuiet) {
        EXPECT_EQ(c.revision(d), after);
    }
}

// The row's name ends the test's name, as in
// ViewModels/RevisionTest.ChangeMovesTheRevision/TurnTitle, so one row can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(ViewModels, RevisionTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RevisionTest, ReadsAndQuietFramesLeaveEveryRevision) {
    Quiet();
    for (Device* d : {&Rkka(), &Germany()}) {
        const std::vector<uint64_t> before = All(*d);
        const ScreenMain& s = d->screenMain;
        // The sum only gives the reads a use; its value means nothing. The real check is the
        // comparison of the two snapshots at the end of the loop.
        int seen = 0;
        for (const auto& [id, piece] : s.pieces) {
            seen += piece->ShownHex() + piece->IsMoving() + piece->active;
            seen += static_cast<int>(piece->image.sprite.size());
        }
        for (const HexPicture& cell : s.cells) seen += cell.overlay.shown;
        seen += s.AnyPieceWalks() + PlayerInput::Shaded(*d) + s.ElapsedSeconds();
        seen += static_cast<int>(d->result.TypedLines().size()) + d->dialog.window.shown;
        seen += static_cast<int>(s.Orientir().x);
        EXPECT_GE(seen, 0);
        EXPECT_EQ(All(*d), before);
    }
    // Frames within one second of the clock: nothing moves, nothing is counted.
    const std::vector<uint64_t> before = All(Rkka());
    for (int i = 0; i < 10; ++i) pair->Advance(1);  // one frame
    std::vector<uint64_t> after = All(Rkka());
    // Levelling element 0 takes the main screen out of this comparison, so these ten frames test
    // the map, dialogs, pieces, cells and chips only.
    after[0] = before[0];  // the clock may have ticked once
    EXPECT_EQ(after, before);
}

// Orders a one-hex move from 90 to 91 and compares the piece's revision across a frame of the
// walk, then across frames after it.
TEST_F(RevisionTest, WalkingPieceMovesItsRevisionEveryFrameAndStopsWithIt) {
    Place(PIECE, CELL);
    Refresh();
    Quiet();
    Device& rkka = Rkka();
    const TokenPicture& piece = PictureOf(rkka, PIECE);
    ASSERT_TRUE(PlayerInput::TapToken(rkka, PIECE));
    ASSERT_TRUE(PlayerInput::TapHex(rkka, 91));
    // Makes sure the walk is under way, so that the rise checked below is measured during
    // movement.
    ASSERT_TRUE(piece.IsMoving());
    uint64_t last = piece.Revision();
    pair->Advance(1);  // one frame
    EXPECT_GT(piece.Revision(), last);
    ASSERT_TRUE(pair->Settle());
    // Read afresh because the rest of the walk may have raised the revision; from here five more
    // frames must leave it exactly equal.
    last = piece.Revision();
    for (int i = 0; i < 5; ++i) pair->Advance(1);  // one frame
    EXPECT_EQ(piece.Revision(), last);
}

}  // namespace
}  // namespace talver::testing
