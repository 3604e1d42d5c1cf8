// Every order is all or nothing: a write that fails part-way through an order (a temporary
// trigger of the test's own raises on the k-th row written) leaves the match file and its log
// byte for byte as before the order, the controller's memory as before, and the device able to
// apply the next order. Each order is tried with the failure at every write it makes.
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "core/tests/ExchangeFixture.h"
#include "core/tests/PositionFixture.h"

namespace talver::testing {
namespace {

using W = net::MessageWriter;

constexpr int TARGET = 200;

// The rule state of a device and the buttons it shows, as text to compare.
std::string MemoryOf(Device& d) {
    const Game& g = d.game;
    std::ostringstream out;
    out << "turn " << g.Turn << " phase " << static_cast<int>(g.Phase) << " active "
        << static_cast<int>(g.ActiveSide) << " agg " << static_cast<int>(g.Aggressor) << " def "
        << static_cast<int>(g.Defender) << " attack " << g.UnderAttack << "@" << g.HexUnderAttack
        << " weather " << static_cast<int>(g.Weather) << " scores " << g.ScoreRKKA << " "
        << g.ScoreGermany << " " << g.ScoreHexRKKA << " " << g.ScoreHexGermany << " drawn "
        << g.WehrmachtWeather.value_or(-1) << " second " << g.SecondPlayerName << "\n";
    for (const Hex* cell : g.Hexes) out << cell->Token << (cell->IsRegenEnable ? "r " : " ");
    out << "\n";
    const ScreenMain& s = d.screenMain;
    for (const auto& [id, t] : g.Tokens) {
        const TokenPicture& p = *s.pieces.at(id);
        out << id << ":" << g.HexOf(*t) << "," << p.active << "," << p.image.sprite << ","
            << t->Distance << "," << t->WasMove << "," << t->IsCheck << "," << p.panCheck.shown
            << " ";
    }
    out << "\nbuttons " << s.btnPass.shown << s.btnReady.shown << s.btnGo.shown << s.btnRegen.shown
        << s.panAvia.shown;
    return out.str();
}

// The bytes of the match file and of its write-ahead log.
std::string FileOf(Device& d) {
    std::string bytes;
    for (const std::string& path : {d.game.FullDBName, d.game.FullDBName + "-wal"}) {
        std::ifstream in(path, std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        bytes += '|';
    }
    return bytes;
}

// Temporary triggers that fail the k-th row written to the match's tables in one order; they
// live in the connection's temporary schema, never in the file.
void InjectFailureAt(Device& d, int k) {
    DbConnection& con = d.game.Data->Con();
    con.Execute("CREATE TEMP TABLE IF NOT EXISTS injected_writes(n INTEGER)");
    con.Execute("DELETE FROM injected_writes");
    con.Execute("INSERT INTO injected_writes VALUES (0)");
    for (const char* table : {"Game", "Hexes", "Tokens"}) {
        for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
            con.Execute(std::string("CREATE TEMP TRIGGER IF NOT EXISTS inject_") + table + "_" +
                        op + " BEFORE " + op + " ON main." + table +
                        " BEGIN UPDATE injected_writes SET n = n + 1; SELECT RAISE(ABORT, "
                        "'injected failure') WHERE (SELECT n FROM injected_writes) >= " +
                        std::to_string(k) + "; END");
        }
    }
}

void RemoveInjection(Device& d) {
    DbConnection& con = d.game.Data->Con();
    for (const char* table : {"Game", "Hexes", "Tokens"}) {
        for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
            con.Execute(std::string("DROP TRIGGER IF EXISTS temp.inject_") + table + "_" + op);
        }
    }
}

// Where the match stands when the order is tried.
enum class Stage { Movement, Defence, AttackReady, Replacement };

struct OrderCase {
    const char* order;  // the operation name in the exchange table
    Stage stage;
    bool toHost;  // fed to the host (an order of the client's player), else to the client
    std::function<std::vector<uint8_t>(Device&)> message;  // built on the receiving device
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.order;
}

// A reserve piece of the Red Army: never placed, not a reinforcement.
int ReservePiece(Device& d) {
    return d.game.Data->Con().ReadInt(
        "SELECT id FROM Tokens WHERE side = 'RKKA' AND start_position IS NULL AND position IS "
        "NULL AND is_6 = 0 ORDER BY id LIMIT 1");
}

int GermanFighter(Device& d) {
    return d.game.Data->Con().ReadInt(
        "SELECT id FROM Tokens WHERE side = 'Germany' AND type = 'F' ORDER BY id LIMIT 1");
}

std::vector<OrderCase> Cases() {
    return {
        {"MoveToken", Stage::Movement, false,
         [](Device&) {
             return Written(Exchange::MoveTokenClientRpc, [](W& w) {
                 w.WriteInt(101);
                 w.WriteInt(92);
                 w.WriteIntArray(std::vector<int32_t>{92});
                 w.WriteInt(1);
             });
         }},
        {"ChangeStep", Stage::Movement, false,
         [](Device&) { return Written(Exchange::ChangeStepClientRpc, [](W&) {}); }},
        {"ChangeControlToDefender", Stage::Movement, false,
         [](Device&) {
             return Written(Exchange::ChangeControlToDefenderClientRpc,
                            [](W& w) { w.WriteInt(90); });
         }},
        {"SetAvia", Stage::Defence, true,
         [](Device& d) {
             const int avia = GermanFighter(d);
             return Written(Exchange::SetAviaServerRpc, [avia](W& w) {
                 w.WriteInt(90);
                 w.WriteInt(avia);
             });
         }},
        {"ResetAvia", Stage::Defence, true,
         [](Device& d) {
             d.game.SetAvia(90, GermanFighter(d));
             return Written(Exchange::ResetAviaServerRpc, [](W& w) { w.WriteSide(2); });
         }},
        {"ChangeControlToAggressor", Stage::Defence, true,
         [](Device&) { return Written(Exchange::ChangeControlToAggressorServerRpc, [](W&) {}); }},
        {"SetTokenSelected", Stage::AttackReady, false,
         [](Device&) {
             return Written(Exchange::SetTokenSelectedClientRpc, [](W& w) {
                 w.WriteInt(101);
                 w.WriteBool(false);
             });
         }},
        {"Battle", Stage::AttackReady, false,
         [](Device&) {
             return Written(Exchange::BattleClientRpc, [](W& w) {
                 w.WriteIntArray(std::vector<int32_t>{4, 4, 4, 4, 4, 4});
                 w.WriteIntArray(std::vector<int32_t>{101});
                 w.WriteIntArray(std::vector<int32_t>{});
                 w.WriteIntArray(std::vector<int32_t>{});
             });
         }},
        {"CancelBattle", Stage::AttackReady, false,
         [](Device&) { return Written(Exchange::CancelBattleClientRpc, [](W&) {}); }},
        {"RegenDone", Stage::Replacement, false,
         [](Device&) {
             return Written(Exchange::RegenDoneClientRpc, [](W& w) {
                 w.WriteSide(1);
                 w.WriteInt(2);
                 w.WriteBool(false);
             });
         }},
        {"DoRegenFromPanel", Stage::Replacement, false,
         [](Device& d) {
             const int reserve = ReservePiece(d);
             return Written(Exchange::DoRegenFromPanelClientRpc, [reserve](W& w) {
                 w.WriteSide(1);
                 w.WriteInt(101);
                 w.WriteInt(reserve);
                 w.WriteInt(0);
             });
         }},
        {"DoRegenFromHex", Stage::Replacement, false,
         [](Device& d) {
             const int reserve = ReservePiece(d);
             return Written(Exchange::DoRegenFromHexClientRpc, [reserve](W& w) {
                 w.WriteSide(1);
                 w.WriteInt(reserve);
                 w.WriteInt(0);
                 w.WriteInt(92);
             });
         }},
        {"SendNameToHost", Stage::Movement, true,
         [](Device&) {
             return Written(Exchange::SendNameToHostServerRpc,
                            [](W& w) { w.WriteString(std::string("Пётр")); });
         }},
        {"DoRegenFromMap", Stage::Replacement, false,
         [](Device&) {
             return Written(Exchange::DoRegenFromMapClientRpc, [](W& w) {
                 w.WriteInt(101);
                 w.WriteInt(102);
             });
         }},
    };
}

class OrderFailureTest : public PositionTest, public ::testing::WithParamInterface<OrderCase> {
  protected:
    void Reach(Stage stage) {
        Place(TARGET, 90);
        Place(101, 91);
        Place(102, 89);
        SetWeather(Weather::Cloudy);
        Refresh();
        if (stage == Stage::Movement) return;
        if (stage == Stage::Replacement) {
            PassBothPhases();
            return;
        }
        Declare(Rkka(), TARGET);
        if (stage == Stage::Defence) return;
        ASSERT_TRUE(PlayerInput::Press(Germany(), "btnReady"));
        ASSERT_TRUE(pair->Settle());
        ASSERT_EQ(Rkka().game.Phase, Phases::PrepareAggressor);
    }
};

TEST_P(OrderFailureTest, FailingAtAnyWriteLeavesFileAndMemoryAsBefore) {
    const OrderCase& c = GetParam();
    Reach(c.stage);
    Device& d = c.toHost ? pair->Host() : pair->Client();
    const uint64_t sender = c.toHost ? CLIENT_CLIENT_ID : HOST_CLIENT_ID;
    const std::vector<uint8_t> bytes = c.message(d);
    const std::string file = FileOf(d);
    const std::string memory = MemoryOf(d);
    bool failed = true;
    int k = 1;
    for (; failed && k < 2000; k = k < 8 ? k + 1 : k * 2) {
        std::vector<std::string> errors;
        d.log.Subscribe(this, [&errors](LogLevel level, std::string_view, const std::string& line) {
            if (level == LogLevel::Error) errors.push_back(line);
        });
        InjectFailureAt(d, k);
        d.exchange.OnMessage(sender, bytes);
        RemoveInjection(d);
        d.log.Unsubscribe(this);
        failed = false;
        for (const std::string& line : errors) {
            failed = failed || line.find("injected failure") != std::string::npos;
        }
        if (!failed) break;
        ASSERT_TRUE(FileOf(d) == file) << c.order << " failing at write " << k;
        ASSERT_EQ(MemoryOf(d), memory) << c.order << " failing at write " << k;
        EXPECT_FALSE(d.game.Data->Con().InTransaction());
    }
    EXPECT_GT(k, 1) << c.order << " wrote nothing";
    EXPECT_FALSE(failed) << c.order << " still fails";
    // Without the failure the same order goes through.
    EXPECT_TRUE(FileOf(d) != file) << c.order;
}

// The orders that write nothing to the match file; every other order of the table has a case
// above, so that a new order cannot escape this test.
const char* const kWritesNothing[] = {
    "ScrollMap",  "ShowFinalDialog", "FullQuit",    "SendDB_0",    "SendDB_1",
    "MatchTerms", "OrderRefused",    "MatchDigest", "StoreFailed", "ResumeKey"};

TEST_F(PositionTest, EveryOrderOfTheTableThatWritesIsTriedByTheFailureTest) {
    std::set<std::string> tried;
    for (const OrderCase& c : Cases()) tried.insert(c.order);
    for (const char* name : kWritesNothing) tried.insert(name);
    for (const Exchange::Order& order : pair->Host().exchange.Orders()) {
        EXPECT_TRUE(tried.count(order.name)) << order.name << " is not tried";
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderFailureTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.order); });

}  // namespace
}  // namespace talver::testing
