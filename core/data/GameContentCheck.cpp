/*
 * Looks for the first row of a saved game that breaks the program's rules and describes it in
 * words. Parameters come first: ParamsFault ticks each key off a set of those the layout version
 * requires. RowsFault then runs a list of SQL conditions over Tokens and Hexes and compares the
 * row counts with the scenario. The queries name columns directly, so the file's layout must have
 * been compared beforehand. Values from the file pass through Shown before they enter a message.
 */
#include "core/data/GameContentCheck.h"

#include <charconv>
#include <set>

#include "core/data/Data.h"
#include "core/data/Scenario.h"
#include "core/db/DbConnection.h"

namespace talver {

namespace {

// A condition that every row of a table meets, and what it asks for in words.
struct RowRule {
    // Table and column are spliced into the query unquoted, so they must be plain names written in
    // the code.
    const char* table;
    const char* column;
    std::string valid;  // SQL; NULL counts as not met
    const char* expected;
};

template <class E>
std::string NameList() {
    // Gives the names as SQL literals, for Side something like 'RKKA', 'Germany', ready to stand
    // inside IN (...). Quotes within a name are not doubled, so an enum name must not contain one.
    std::string list;
    for (const std::string_view name : EnumNames<E>::names) {
        list += (list.empty() ? "'" : ", '") + std::string(name) + "'";
    }
    return list;
}

std::string ScenarioIds() {
    std::string list;
    for (const ScenarioToken& t : Scenario::Tokens()) {
        list += (list.empty() ? "" : ", ") + std::to_string(t.id);
    }
    return list;
}

// SQLite may keep text in a column declared as integer, hence the typeof test. The result is an OR
// without outer brackets: whoever joins it to another condition must bracket it, as the rule for
// Hexes.id does.
std::string IntOrNull(const std::string& c) {
    return c + " IS NULL OR typeof(" + c + ") = 'integer'";
}
// NULL fails here, because typeof gives 'null' for it.
std::string Flag(const std::string& c) {
    return "typeof(" + c + ") = 'integer' AND " + c + " IN (0, 1)";
}
// With 372 hexes the accepted numbers are 0 to 371.
std::string HexOrNull(const std::string& c) {
    return c + " IS NULL OR (typeof(" + c + ") = 'integer' AND " + c + " BETWEEN 0 AND " +
           std::to_string(Scenario::HEX_COUNT - 1) + ")";
}

// The order of the rules decides which fault is reported when a file has several. A rule that
// allows an empty value says IS NULL itself; in the others NULL makes the condition false or NULL,
// and RowsFault treats both as a fault. The side follows from the piece's number: 199 must be
// RKKA, 200 must be Germany.
std::vector<RowRule> Rules() {
    const std::string sides = NameList<Side>();
    return {
        {"Tokens", "id", "typeof(id) = 'integer' AND id IN (" + ScenarioIds() + ")",
         "номер фишки сценария"},
        {"Tokens", "side", "side = IIF(id < 200, 'RKKA', 'Germany')", "сторона по номеру фишки"},
        {"Tokens", "type", "type IN (" + NameList<ForceType>() + ")", "род войск"},
        {"Tokens", "state", "state IN (" + NameList<TokenState>() + ")", "состояние фишки"},
        {"Tokens", "dist", IntOrNull("dist"), "целое число"},
        {"Tokens", "force", "typeof(force) = 'integer'", "целое число"},
        {"Tokens", "force_min", "typeof(force_min) = 'integer'", "целое число"},
        {"Tokens", "force_b", IntOrNull("force_b"), "целое число или пусто"},
        {"Tokens", "force_b_min", IntOrNull("force_b_min"), "целое число или пусто"},
        {"Tokens", "star", IntOrNull("star"), "целое число"},
        {"Tokens", "start_position", HexOrNull("start_position"), "номер гекса или пусто"},
        {"Tokens", "position", HexOrNull("position"), "номер гекса или пусто"},
        {"Tokens", "selected",
         "selected IS NULL OR (typeof(selected) = 'integer' AND selected BETWEEN -18 AND 18)",
         "сектор боя от -18 до 18 или пусто"},
        {"Tokens", "is_6", Flag("is_6"), "0 или 1"},
        {"Tokens", "was_move", Flag("was_move"), "0 или 1"},
        {"Tokens", "was_attack", Flag("was_attack"), "0 или 1"},
        {"Tokens", "was_defense", Flag("was_defense"), "0 или 1"},
        {"Tokens", "info", "info IS NULL OR typeof(info) = 'text'", "текст или пусто"},
        {"Hexes", "id", "id IS NOT NULL AND (" + HexOrNull("id") + ")", "номер гекса"},
        {"Hexes", "is_road", Flag("is_road"), "0 или 1"},
        {"Hexes", "fort", "fort IN (" + NameList<FortTypes>() + ")", "вид укреплений"},
        {"Hexes", "reinforcement", "reinforcement IN (" + sides + ")", "сторона"},
        {"Hexes", "honor", "typeof(honor) = 'integer'", "целое число"},
        {"Hexes", "owner", "owner IN (" + sides + ")", "сторона"},
    };
}

// The value of text as a decimal integer from `low` to `high` (digits only, as the rules write
// it).
bool IntIn(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // "12a" stops before the end, an empty text gives an error code, and so does a number too
    // large for int. from_chars skips no leading blanks, so " 5" is refused too.
    return ec == std::errc() && ptr == end && !text.empty() && text[0] != '+' && value >= low &&
           value <= high;
}

// nullopt when `value` may stand under `key`, else what is expected there.
std::optional<std::string> ParamValueFault(GameParams key, const std::string& value) {
    switch (key) {
        case GameParams::ActiveSide:
            if (IntIn(value, 0, 2)) return std::nullopt;
            return "номер стороны 0…2";
        case GameParams::Phase:
            if (IntIn(value, 0, 3)) return std::nullopt;
            return "номер фазы 0…3";
        case GameParams::ScoreRKKA:
        case GameParams::ScoreGermany:
            if (IntIn(value, 0, GameContentCheck::MAX_SCORE)) return std::nullopt;
            return "очки 0…" + std::to_string(GameContentCheck::MAX_SCORE);
        case GameParams::Turn:
            if (IntIn(value, 1, GameContentCheck::LAST_TURN)) return std::nullopt;
            return "ход 1…" + std::to_string(GameContentCheck::LAST_TURN);
        case GameParams::Weather:
            // Older saves may hold the weather's number instead of its name.
            if (TryParse<Weather>(value) || IntIn(value, 0, 3)) return std::nullopt;
            return "погода (" + NameList<Weather>() + ")";
        // The host file's stem and the player names may be any text; ParamsFault has already made
        // sure that it is text.
        case GameParams::DBHost:
        case GameParams::HostName:
        case GameParams::ClientName:
            break;
    }
    return std::nullopt;
}

// A text from the file as an error shows it: at most 40 bytes, cut between characters, control
// characters as '?'.
std::string Shown(std::string text) {
    constexpr std::size_t kShown = 40;
    if (text.size() > kShown) {
        // In UTF-8 every byte after the first of a character has the form 10xxxxxx, so the cut
        // moves back until it stands on a first byte. One Latin letter and 20 Cyrillic ones make
        // 41 bytes: byte 40 is the second half of the last letter, the cut goes to 39, and 19
        // Cyrillic letters remain whole.
        std::size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "…";
    }
    for (char& c : text) {
        // Without the cast, a platform with signed char would see the bytes of Cyrillic letters as
        // negative and replace them all with '?'.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return "«" + text + "»";
}

}  // namespace

std::optional<std::string> GameContentCheck::Fault(DbConnection& con, int version) {
    if (auto fault = ParamsFault(con, version)) return fault;
    return RowsFault(con);
}

std::optional<std::string> GameContentCheck::ParamsFault(DbConnection& con, int version) {
    // The player names arrived with layout 11; its upgrade step adds them to older files.
    std::set<GameParams> missing;
    // The index is cast to the enum, so the names must be listed in the enum's order, starting
    // from value 0.
    for (std::size_t i = 0; i < std::size(EnumNames<GameParams>::names); ++i) {
        const auto key = static_cast<GameParams>(i);
        const bool names = key == GameParams::HostName || key == GameParams::ClientName;
        if (version >= 11 || !names) missing.insert(key);
    }
    DbQuery q = con.Query("SELECT key, typeof(key), typeof(value), value FROM Game");
    while (q.Next()) {
        const std::string key = q.Text(0);
        const auto param = TryParse<GameParams>(key);
        // erase returns 0 when the key is not in the set, so this one test refuses a key that
        // occurs twice as well as a player name in a file older than layout 11. The check of param
        // must stay ahead of the dereference.
        if (q.Text(1) != "text" || !param || !missing.erase(*param))
            return "лишний параметр партии " + Shown(key);
        // The key goes into the message as it is, since it has just parsed as a known name.
        if (q.Text(2) != "text") return "параметр " + key + " не текст";
        if (auto expected = ParamValueFault(*param, q.Text(3)))
            return "параметр " + key + " = " + Shown(q.Text(3)) + ", ожидается " + *expected;
    }
    // The set is ordered by enum value, so the first missing parameter in that order is named.
    if (!missing.empty()) {
        return "нет параметра партии " + std::string(Name(*missing.begin()));
    }
    return std::nullopt;
}

std::optional<std::string> GameContentCheck::RowsFault(DbConnection& con) {
    for (const RowRule& rule : Rules()) {
        // A condition that comes out NULL would also make NOT NULL, and WHERE would drop the row;
        // coalesce turns it into 0 so that the row is found. quote() keeps NULL, text and numbers
        // apart in the message. For is_road = 2 in hex 17 it reads: Hexes.is_road = «2» в строке
        // «17», ожидается 0 или 1.
        DbQuery q = con.Query(std::string("SELECT quote(id), quote(") + rule.column + ") FROM " +
                              rule.table + " WHERE NOT coalesce((" + rule.valid +
                              "), 0) ORDER BY id LIMIT 1");
        if (q.Next()) {
            return std::string(rule.table) + "." + rule.column + " = " + Shown(q.Text(1)) +
                   " в строке " + Shown(q.Text(0)) + ", ожидается " + rule.expected;
        }
    }
    // The rules above judge only rows that exist, so a deleted piece or hex shows up only in these
    // counts.
    const int tokens = con.ReadInt("SELECT count(*) FROM Tokens");
    if (tokens != static_cast<int>(Scenario::Tokens().size()))
        return "в таблице Tokens " + std::to_string(tokens) + " фишек вместо " +
               std::to_string(Scenario::Tokens().size());
    const int hexes = con.ReadInt("SELECT count(*) FROM Hexes");
    if (hexes != Scenario::HEX_COUNT)
        return "в таблице Hexes " + std::to_string(hexes) + " гексов вместо " +
               std::to_string(Scenario::HEX_COUNT);
    return std::nullopt;
}

}  // namespace talver
