/*
 * Gathers what one device holds in three places, its database, its game objects in memory and its
 * screen widgets, into one JSON object. DumpDevice puts the parts together; the token and hex
 * lists set database columns beside the values in memory, so that a disagreement between them can
 * be seen. Without an open match the database parts are empty while the rest is still reported.
 * LogCapture supplies the log lines and is emptied by each dump.
 */
#include "tools/talver-cli/DeviceDump.h"

#include "core/data/DbHash.h"
#include "core/db/DbConnection.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"
#include "core/platform/INetworkLayer.h"

namespace talver::cli {

using nlohmann::json;

LogCapture::LogCapture(Log& log) : log_(log) {
    // The subscription is keyed by this object's address and the callback writes through it, so
    // the capture must not move while subscribed and the log must outlive it.
    log_.Subscribe(this, [this](LogLevel level, std::string_view domain, const std::string& line) {
        if (level == LogLevel::Error) hasError_ = true;
        // With domain "net" and text "lost" the line is "net: lost", or "ERROR net: lost" at error
        // level.
        lines_.push_back((level == LogLevel::Error ? "ERROR " : "") + std::string(domain) + ": " +
                         line);
    });
}

LogCapture::~LogCapture() {
    log_.Unsubscribe(this);
}

std::vector<std::string> LogCapture::Take() {
    // The error mark goes with the lines, so HasError has to be asked before Take, and before
    // DumpDevice, which calls Take.
    hasError_ = false;
    return std::exchange(lines_, {});
}

std::string DeviceDbHash(Device& device) {
    if (!device.game.Data) return "";
    return DbHash::Of(device.game.Data->Con());
}

namespace {

// One piece row with the columns the dump shows.
struct DbTokenRow {
    int id = 0;
    std::optional<int> position, selected;
    std::string state;
    int was_move = 0, was_attack = 0, was_defense = 0;
};

// Keeps NULL apart from 0, so the dump can show null for a column without a value.
std::optional<int> NullableInt(DbQuery& q, int column) {
    if (q.IsNull(column)) return std::nullopt;
    return static_cast<int>(q.Int(column));
}

std::vector<DbTokenRow> ReadTokenRows(Data& data) {
    DbQuery q(data.Con(),
              "SELECT id, position, state, selected, was_move, was_attack, was_defense FROM Tokens "
              "ORDER BY id");
    std::vector<DbTokenRow> rows;
    while (q.Next()) {
        // Values follow the member order of DbTokenRow, not the SELECT: selected (column 3) comes
        // before state (column 2). A change to either order must be matched here.
        rows.push_back({static_cast<int>(q.Int(0)), NullableInt(q, 1), NullableInt(q, 3), q.Text(2),
                        static_cast<int>(q.Int(4)), static_cast<int>(q.Int(5)),
                        static_cast<int>(q.Int(6))});
    }
    return rows;
}

std::vector<std::string> ReadHexOwners(Data& data) {
    DbQuery q(data.Con(), "SELECT id, owner FROM Hexes ORDER BY id");
    // Indexed by hex id, not by row number: an id without a row keeps an empty owner, and ids
    // outside 0 to HEX_MAX - 1 are skipped.
    std::vector<std::string> owners(Game::HEX_MAX);
    while (q.Next()) {
        const auto id = q.Int(0);
        if (id >= 0 && id < Game::HEX_MAX) owners[static_cast<size_t>(id)] = q.Text(1);
    }
    return owners;
}

}  // namespace

namespace {

// Taken from the game in memory, not from the database. Phase and the sides are written as enum
// numbers, the weather as its name, and no selected piece as 0.
json DumpState(const Game& g) {
    return {{"Phase", static_cast<int>(g.Phase)},
            {"ActiveSide", static_cast<int>(g.ActiveSide)},
            {"Aggressor", static_cast<int>(g.Aggressor)},
            {"Defender", static_cast<int>(g.Defender)},
            {"Turn", g.Turn},
            {"Weather", std::string(Name(g.Weather))},
            {"UnderAttack", g.UnderAttack},
            {"HexUnderAttack", g.HexUnderAttack},
            {"ScoreRKKA", g.ScoreRKKA},
            {"ScoreGermany", g.ScoreGermany},
            {"ScoreHexRKKA", g.ScoreHexRKKA},
            {"ScoreHexGermany", g.ScoreHexGermany},
            {"SelectedToken", g.SelectedToken ? g.SelectedToken->Id : 0}};
}

// The database rows decide which pieces are listed. Lowercase was_move and the like come from the
// row, WasMove and Distance from the object in memory; a row without such an object gets only the
// database members.
json DumpTokens(Game& g, const ScreenMain& s) {
    json rows = json::array();
    if (!g.Data) return rows;
    for (const DbTokenRow& row : ReadTokenRows(*g.Data)) {
        json item = {{"id", row.id},
                     {"position", row.position ? json(*row.position) : json(nullptr)},
                     {"state", row.state},
                     {"selected", row.selected ? json(*row.selected) : json(nullptr)},
                     {"was_move", row.was_move},
                     {"was_attack", row.was_attack},
                     {"was_defense", row.was_defense}};
        auto it = g.Tokens.find(row.id);
        if (it != g.Tokens.end()) {
            const Token& t = *it->second;
            const TokenPicture* picture = s.Piece(row.id);
            // Prefers the hex the picture shows to the one the game holds, so the dump tells what
            // the player sees. The game's hex stands in when the piece has no picture.
            item["hex"] = picture != nullptr ? picture->ShownHex() : g.HexOf(t);
            item["shown"] = picture != nullptr && picture->active;
            item["WasMove"] = t.WasMove;
            item["Distance"] = t.Distance;
            item["check"] = {{"shown", t.IsVisibleCheck()}, {"on", t.IsCheck}};
        }
        rows.push_back(std::move(item));
    }
    return rows;
}

// The owner comes from the database; overlay, token and route come from memory.
json DumpHexes(Game& g) {
    json rows = json::array();
    const std::vector<std::string> owners =
        g.Data ? ReadHexOwners(*g.Data) : std::vector<std::string>{};
    for (const Hex* cell : g.Hexes) {
        if (!cell) continue;
        const auto index = static_cast<size_t>(cell->Index);
        json route = json::array();
        // Bounded by ROUTE_CAPACITY as well, so a larger RouteLength does not read past the array.
        for (int i = 0; i < cell->RouteLength && i < Hex::ROUTE_CAPACITY; ++i) {
            route.push_back(cell->Route[i]);
        }
        rows.push_back({{"id", cell->Index},
                        {"owner", index < owners.size() ? owners[index] : std::string()},
                        {"overlay", std::string(Name(cell->shownState))},
                        {"token", cell->Token},
                        {"route", std::move(route)}});
    }
    return rows;
}

json DumpScreen(ScreenMain& s) {
    json avia = json::array(), regen = json::array();
    for (const auto& chip : s.drags) {
        if (chip->chip.shown) avia.push_back(chip->Id);
    }
    for (const auto& chip : s.regenButtons) {
        if (chip->chip.shown) regen.push_back(chip->id);
    }
    json score = json::array();
    // An empty label counts as 0 because stoi throws on empty text; other text that does not start
    // with a number would still throw.
    for (const Label* l : s.ScoreLabels(s.panStatRKKA.shown))
        score.push_back(l->text.empty() ? 0 : std::stoi(l->text));
    std::string weather;
    for (size_t i = 0; i < s.panWeather.size(); ++i) {
        // The panel's index is cast to Weather, so panWeather must keep the order of that enum.
        // The last shown panel wins, and the text stays empty when none is shown.
        if (s.panWeather[i].shown) weather = std::string(Name(static_cast<Weather>(i)));
    }
    return {{"shown", s.screen.shown},
            {"btnPass", s.btnPass.shown},
            {"btnReady", s.btnReady.shown},
            {"btnGo", s.btnGo.shown},
            {"btnRegen", s.btnRegen.shown},
            {"panAvia", s.panAvia.shown},
            {"panRegen", s.panRegen.shown},
            {"fog", s.fog.shown},
            {"fogSupport", s.fogSupport.shown},
            {"fogRegen", s.fogRegen.shown},
            {"map", s.map.horizontal},
            {"txtTitle", s.txtTitle.text},
            {"txtSecondName", s.txtSecondName.text},
            {"txtTime", s.txtTime.text},
            {"score", std::move(score)},
            {"weather", weather},
            {"avia_chips", std::move(avia)},
            {"regen_chips", std::move(regen)}};
}

}  // namespace

json DumpDevice(Device& d, LogCapture& log) {
    Game& g = d.game;
    json params = json::object();
    if (g.Data) {
        // Walks the enum by number from 0 up to and including ClientName, so a parameter placed
        // after ClientName would be left out of the dump. Parameters without a value are omitted,
        // not written as null.
        for (int i = 0; i <= static_cast<int>(GameParams::ClientName); ++i) {
            const auto key = static_cast<GameParams>(i);
            if (auto value = g.Data->GetParam(key)) params[std::string(Name(key))] = *value;
        }
    }
    return {{"side", g.IsRKKA_OnPC ? "RKKA" : "Germany"},
            {"is_host", d.net.IsHost()},
            {"closed", d.closed},
            {"lobby", {{"shown", d.lobby.screen.shown}, {"message", d.lobby.txtMessage.text}}},
            {"params", std::move(params)},
            {"state", DumpState(g)},
            {"tokens", DumpTokens(g, d.screenMain)},
            {"hexes", DumpHexes(g)},
            {"screen", DumpScreen(d.screenMain)},
            {"dialog",
             {{"shown", d.dialog.window.shown},
              {"text", d.dialog.outputText.text},
              {"btnNo", d.dialog.btnNo.shown}}},
            {"report", {{"shown", d.result.window.shown}, {"lines", d.result.TypedLines()}}},
            {"log", log.Take()},
            {"db_hash", DeviceDbHash(d)}};
}

}  // namespace talver::cli
