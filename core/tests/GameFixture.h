#pragma once
// A new game from the scenario in a temporary folder, with the log lines Data wrote.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/data/Data.h"
#include "core/testsupport/TempDir.h"

namespace talver::test {

class GameFixture : public ::testing::Test {
  protected:
    DataContext Context() {
        return DataContext{dir.Path(), [this](const std::string& line) { log.push_back(line); }};
    }
    std::unique_ptr<Data> NewGame(const std::string& name = "game",
                                  const std::string& host = "Хозяин") {
        return std::make_unique<Data>(name, name, host, false, Context());
    }
    std::unique_ptr<Data> Continue(const std::string& name = "game") {
        return std::make_unique<Data>(name, name, "", true, Context());
    }
    void SetUp() override { data = NewGame(); }

    // A column of one piece, read directly.
    DbValue TokenValue(int id, const std::string& column) {
        DbQuery q = data->Con().Query("SELECT " + column + " FROM Tokens WHERE id = ?1", {id});
        return q.Next() ? q.Value(0) : DbValue();
    }
    std::string HexOwner(int hex) {
        return data->Con().ReadText("SELECT owner FROM Hexes WHERE id = ?1", {hex}).value_or("");
    }

    TempDir dir;
    std::vector<std::string> log;
    std::unique_ptr<Data> data;
};

}  // namespace talver::test
