#pragma once
// Enumerations and row records shared by every subsystem. The member names of Side, ForceType,
// TokenState, FortTypes and Weather are the texts stored in the game database, and the member
// names of GameParams are the keys of the game parameters: Name() and Parse() convert between the
// two forms, so both devices read back exactly what the other wrote.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace talver {

// Phase of the current turn, stored as its number under the key "Phase".
enum class Phases : int32_t {
    Movement = 0,          // the active side moves pieces and may declare attacks
    PrepareDefender = 1,   // the defender ticks supporting artillery and places aircraft
    PrepareAggressor = 2,  // the aggressor ticks attacking pieces, places aircraft, starts battle
    Regen = 3,             // the replacement phase at the end of a turn, played by both sides
};

// Keys of the Game table, in seed order.
enum class GameParams : int32_t {
    DBHost = 0,
    ActiveSide = 1,
    Phase = 2,
    ScoreRKKA = 3,
    ScoreGermany = 4,
    Turn = 5,
    Weather = 6,
    HostName = 7,
    ClientName = 8,
};

// Stored as its name in pieces and hexes, as its number under ActiveSide.
enum class Side : int32_t {
    None = 0,     // neutral hexes; also the active side during the replacement phase
    RKKA = 1,     // the Red Army, piece ids below 200
    Germany = 2,  // the Wehrmacht, piece ids 200 and above
};

// The side of a piece, told by its id: the scenario numbers the Red Army's pieces below 200 and
// the Wehrmacht's from 200.
constexpr Side SideOfPiece(int id) {
    return id < 200 ? Side::RKKA : Side::Germany;
}

// Kind of a piece, stored as its one-letter name.
enum class ForceType : int32_t {
    A = 0,  // artillery
    B = 1,  // bomber
    C = 2,  // cavalry
    F = 3,  // fighter
    I = 4,  // infantry
    S = 5,  // composite air units: fighter, support or bomber by where it is placed
    T = 6,  // tank
};

enum class TokenState : int32_t {
    Empty = 0,   // destroyed
    Half = 1,    // reduced
    Strong = 2,  // full strength
};

// Terrain protection of a hex.
enum class FortTypes : int32_t { None = 0, Fort = 1, Town = 2, City = 3 };

enum class Weather : int32_t { Cloudy = 0, Snow = 1, Cold = 2, Fog = 3 };

// The six neighbour directions of a hex, clockwise on screen from east.
enum class Direct : int32_t { E = 0, SE = 1, SW = 2, W = 3, NW = 4, NE = 5 };

// Overlay state of a map cell.
enum class HexTypes : int32_t {
    Off = 0,
    Available = 1,
    Selected = 2,
    Attacked = 3,
    Transparent = 4,
    Dark = 5,
};

enum class SoundEvents : int32_t {
    Button = 0,            // key click
    ButtonEnter = 1,       // return-key click
    BattleArtReport = 2,   // artillery strike (second channel)
    BattleAviaReport = 3,  // air battle (second channel)
    BattleReport = 4,      // ground battle (second channel)
    MoveA = 5,             // artillery moving
    MoveC = 6,             // cavalry moving
    MoveI = 7,             // infantry moving
    MoveT = 8,             // tank (and any other piece) moving
    StopPrinter = 9,       // stop the first channel
    StopTotal = 10,        // stop both channels
    TextPrint = 11,        // long typewriter sound while a report is printed
};

// Member names in value order, for every enumeration above.
template <class E>
struct EnumNames;

#define TALVER_ENUM_NAMES(E, ...)                                  \
    template <>                                                    \
    struct EnumNames<E> {                                          \
        static constexpr std::string_view names[] = {__VA_ARGS__}; \
    }

TALVER_ENUM_NAMES(Phases, "Movement", "PrepareDefender", "PrepareAggressor", "Regen");
TALVER_ENUM_NAMES(GameParams, "DBHost", "ActiveSide", "Phase", "ScoreRKKA", "ScoreGermany", "Turn",
                  "Weather", "HostName", "ClientName");
TALVER_ENUM_NAMES(Side, "None", "RKKA", "Germany");
TALVER_ENUM_NAMES(ForceType, "A", "B", "C", "F", "I", "S", "T");
TALVER_ENUM_NAMES(TokenState, "Empty", "Half", "Strong");
TALVER_ENUM_NAMES(FortTypes, "None", "Fort", "Town", "City");
TALVER_ENUM_NAMES(Weather, "Cloudy", "Snow", "Cold", "Fog");
TALVER_ENUM_NAMES(Direct, "E", "SE", "SW", "W", "NW", "NE");
TALVER_ENUM_NAMES(HexTypes, "Off", "Available", "Selected", "Attacked", "Transparent", "Dark");
TALVER_ENUM_NAMES(SoundEvents, "Button", "ButtonEnter", "BattleArtReport", "BattleAviaReport",
                  "BattleReport", "MoveA", "MoveC", "MoveI", "MoveT", "StopPrinter", "StopTotal",
                  "TextPrint");
#undef TALVER_ENUM_NAMES

// The member name of a value; "" for a value outside the enumeration.
template <class E>
constexpr std::string_view Name(E value) {
    const auto& names = EnumNames<E>::names;
    const auto index = static_cast<std::size_t>(static_cast<int32_t>(value));
    return index < std::size(names) ? names[index] : std::string_view{};
}

// The member named exactly `text` (case-sensitive); nullopt when no member has that name.
template <class E>
constexpr std::optional<E> TryParse(std::string_view text) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (names[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

// The member named `text`, or the member with value 0 when the text names none (how stored
// texts are read: a missing or unknown text reads as ForceType::A, TokenState::Empty, ...).
template <class E>
constexpr E ParseOrZero(std::string_view text) {
    return TryParse<E>(text).value_or(static_cast<E>(0));
}

// A piece row. Properties without a result column keep their empty value.
struct TokensInfo {
    int Id = 0;
    int Start_position = 0;
    std::optional<int> Position;  // null: the piece is not on the map
    int Dist = 0;
    std::string Type;   // a ForceType name
    std::string State;  // a TokenState name
    int Star = 0;
    int Was_move = 0;    // 0 or 1
    int Was_attack = 0;  // 0 or 1
};

// A hex row.
struct HexesInfo {
    int Id = 0;
    int Is_Road = 0;            // 0 or 1
    std::string Fort;           // a FortTypes name
    std::string Reinforcement;  // a Side name
    int Honor = 0;
};

// A piece's battle sector: 0 the attacked piece, 1..6 first ring, 7..18 second ring; the sign is
// the tick (positive ticked).
struct TokensSelected {
    int Id = 0;
    int Selected = 0;
};

// What a piece may still do in this turn's battles, as its row says.
struct TokenTurnMarks {
    TokenState State = TokenState::Empty;
    bool WasAttack = false;   // it has attacked
    bool WasDefense = false;  // it has been attacked
};

// A bombing: an aircraft standing on a hex together with an enemy piece.
struct BomberPair {
    int Hex = 0;
    int Goal = 0;           // the target piece
    int Bomber = 0;         // the aircraft
    std::string Goal_type;  // target's ForceType name
    int Goal_star = 0;
    std::string Goal_state;    // target's TokenState name
    std::string Bomber_state;  // the aircraft's TokenState name
    int Force = 0;             // the aircraft's bombing strength by its state
    std::string Fort;          // the hex's FortTypes name
};

}  // namespace talver
