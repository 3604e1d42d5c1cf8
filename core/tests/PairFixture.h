#pragma once
// A host and a client in one process on a fresh match, for tests of the rules and screens.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/data/DbHash.h"
#include "core/device/DevicePair.h"
#include "core/device/PlayerInput.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver::testing {

class PairTest : public ::testing::Test {
  protected:
    // `prepare` runs on the pair's folder before the match starts.
    void StartPair(PairOptions options = {},
                   const std::function<void(const std::filesystem::path&)>& prepare = {}) {
        dir_ = std::filesystem::temp_directory_path() /
               ("talver-pair-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::remove_all(dir_);
        options.dataDir = dir_.string();
        pair = std::make_unique<DevicePair>(options);
        if (prepare) prepare(dir_);
        pair->Start();
    }
    void TearDown() override {
        pair.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    Device& Rkka() { return pair->BySide(Side::RKKA); }
    Device& Germany() { return pair->BySide(Side::Germany); }
    static std::string Hash(Device& d) { return DbHash::Of(d.game.Data->Con()); }
    void ExpectInSync() {
        ASSERT_TRUE(pair->Settle());
        EXPECT_EQ(Hash(pair->Host()), Hash(pair->Client()));
        for (auto& [id, token] : pair->Host().game.Tokens) {
            Token& other = *pair->Client().game.Tokens.at(id);
            EXPECT_EQ(pair->Host().game.HexOf(*token), pair->Client().game.HexOf(other)) << id;
        }
    }
    static Token& TokenOf(Device& d, int id) { return *d.game.Tokens.at(id); }
    static Hex& HexAt(Device& d, int hex) { return *d.game.Hexes.at(hex); }
    static TokenPicture& PictureOf(Device& d, int id) { return *d.screenMain.pieces.at(id); }

    // Passes both movement phases by the buttons.
    void PassBothPhases() {
        ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnPass"));
        ASSERT_TRUE(pair->Settle());
        ASSERT_TRUE(PlayerInput::Press(Germany(), "btnPass"));
        ASSERT_TRUE(pair->Settle());
    }
    // Ends the replacement phase with the given weather for the next turn.
    void EndReplacement(int weather) {
        Rkka().exchange.Issue(RegenDoneOrder{Side::RKKA, 0, false});
        ASSERT_TRUE(pair->Settle());
        Germany().exchange.Issue(RegenDoneOrder{Side::Germany, weather, false});
        ASSERT_TRUE(pair->Settle());
    }
    // Plays turns by passing until `turn` begins (its Red Army phase), answering the turn-5
    // question with "no".
    void PlayUntilTurn(int turn, int weather = 0) {
        while (Rkka().game.Turn < turn) {
            PassBothPhases();
            EndReplacement(weather);
            if (Germany().dialog.btnNo.shown) {
                ASSERT_TRUE(PlayerInput::Answer(Germany(), false));
                pair->Advance(600);
                ASSERT_TRUE(pair->Settle());
            }
        }
    }
    // Applies the same change to the database and the picture on both devices.
    void OnBoth(const std::function<void(Device&)>& change) {
        change(pair->Host());
        change(pair->Client());
    }

    std::unique_ptr<DevicePair> pair;

  private:
    std::filesystem::path dir_;
    static inline int counter_ = 0;
};

}  // namespace talver::testing
