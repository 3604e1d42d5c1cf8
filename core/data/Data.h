#pragma once
// The game database: one SQLite file per match, which is also the saved game. Data owns the
// file's connection, creates a new match from the built-in scenario or brings a saved one up to
// the current layout, and answers every query the rules make. Statements are built from the
// column-name enumerations below; player names and other outside text are always bound as
// parameters. Each device holds its own Data; not thread-safe.
//
// Errors are DataError. When a Data operation fails while a transaction is open, the
// transaction has been rolled back by the time the error arrives: the order it belonged to
// leaves no trace in the file, and the next Begin() works.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/db/DbConnection.h"
#include "core/db/SqlText.h"

namespace talver {

class ContentHasher;
class DbFileLock;

// Where the game files live and where Data reports.
struct DataContext {
    std::string DBPath;                           // data folder, with a trailing '/'
    std::function<void(const std::string&)> Log;  // one line per event; may be empty
};

class Data {
  public:
    // Tables.
    enum class _ : int32_t { Game, Hexes, Tokens };
    // Columns of Game.
    enum class Game_ : int32_t { key, value };
    // Columns of Hexes.
    enum class Hexes : int32_t { id, is_road, fort, reinforcement, honor, owner };
    // Columns of Tokens.
    enum class Tokens : int32_t {
        id,
        side,
        type,
        dist,
        is_6,
        force,
        force_min,
        force_b,
        force_b_min,
        star,
        start_position,
        position,
        state,
        selected,
        was_move,
        was_attack,
        was_defense,
        info,
    };

    static constexpr int DB_VERSION = 12;

    // Opens DBPath + DBName + ".db". A new game (isContinue false) fills the file from the
    // scenario, replacing any game in it; a continued game brings the file up to DB_VERSION.
    // DBHost is stored under "DBHost" and hostName under "HostName" (new game only). Fails with
    // DataError naming the file when it cannot be opened or is not a sound game database, or,
    // continued, holds anything this program does not write (GameFileCheck::CheckSavedGame;
    // the file is then left as it was), with "Пустое имя хоста" for a new game without a host
    // name, and for a continued game whose file does not exist (no file is created). The file
    // is claimed (DbFileLock) while this Data lives: a file another program has open is
    // refused with SQLITE_BUSY before anything opens or writes it.
    Data(const std::string& DBName, const std::string& DBHost, const std::string& hostName,
         bool isContinue, DataContext ctx);
    // Wraps a connection opened elsewhere (for example read-only by a tool) as is: nothing is
    // created, checked or upgraded.
    Data(std::unique_ptr<DbConnection> con, DataContext ctx);
    ~Data();
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    DbConnection& Con() { return *con_; }
    // The follower of the match content on this connection (the connection has room for one
    // update hook, so every follower of it shares this one).
    ContentHasher& Hasher();
    // The digest of the match content that the two devices compare after every order
    // (ContentHasher::Digest: it costs only the rows changed since). DataError on a failed read.
    std::string ContentDigest();
    const std::string& Path() const { return con_->Path(); }

    // --- creation and upgrade (DataCreate.cpp, Data.cpp)
    void CreateEmptyDB(const std::string& DBHost, const std::string& hostName);
    // The same content as CreateEmptyDB, copied from the scenario's match made once per process
    // (by CreateEmptyDB itself when the file holds tables of its own, which that keeps).
    void CreateFromScenario(const std::string& DBHost, const std::string& hostName);
    void CreateInsertIntoHexesDB();
    void UpdateVersionDB();

    // --- transactions and parameters (Data.cpp, DataGet.cpp, DataSet.cpp)
    // Starts the order's transaction; DataError when one is open.
    void Begin();
    // Commits it; does nothing without one. A failed commit rolls back and raises.
    void End();
    // The value of a Game row; nullopt when there is no such row.
    std::optional<std::string> GetParam(GameParams param);
    // Updates the value of an existing Game row (key and value bound); inserts nothing.
    void SetParam(GameParams key, const std::string& value);

    // --- single reads (DataGet.cpp)
    int GetTokenPosition(int token);
    ForceType GetTokenForceType(int token);
    TokenState GetTokenState(int token);
    int GetTokenForce(int token);
    int GetBombForceValue(int token);
    int GetTokenSelected(int sector);
    int GetTokenStar(int token);
    int GetHexStar(int hex);
    int GetArtTokenForInpact(Side side);
    // DataError when the text found does not name a FortTypes member (no piece in the sector).
    FortTypes GetFortFromSector(int sector);
    int GetArtSupportCount(Side side);
    int GetAviaSupportCount(Side side, Side defender);
    int GetTotalGroundForce(Side side);
    int GetTotalAviaForce(Side side, bool isFighterOnly);
    // The honour of the hexes each side holds. Kept between calls: read again after a hex
    // changed hands, a transaction was rolled back, or anything wrote to the file other than
    // Data's own writes of pieces and parameters.
    void GetScoreHex(int& scoreRKKA, int& scoreGermany);
    // The air group statement of a side.
    std::string SQLForAviaBattle(Side side, bool isFigherOnly);

    // --- lists (DataGetAll.cpp)
    std::vector<TokensInfo> GetAllGroundSelected(Side side);
    std::vector<TokensInfo> GetAllAviaInBattle(Side side, bool isFigherOnly);
    std::vector<BomberPair> GetAllBomberPair();
    std::vector<TokensInfo> GetAllAvia(Side side);
    std::vector<TokensSelected> GetAllSelected();
    // Every piece's state and battle marks by id, in one read (GetTokenState, IsTokenAttack
    // and IsTokenDefense of each piece). Kept between calls like the hex scores: valid until a
    // write of a piece's state or marks, a rollback, or anything written other than by Data's
    // own writes; the reference lives until the next call or write.
    const std::unordered_map<int, TokenTurnMarks>& GetAllTurnMarks();
    std::vector<TokensSelected> GetArtTokensForDefender(Side side);
    std::vector<HexesInfo> GetAllHexesInfo();
    std::vector<TokensInfo> GetAllTokensInfo();
    std::vector<HexesInfo> GetAllRegenHexes(Side side);
    std::vector<TokensInfo> GetAll_6();
    std::vector<TokensInfo> GetAllRegen(Side side, int score);
    std::vector<TokensInfo> GetAllRegen(Side side, ForceType forceType, int star, int score);

    // --- tests (DataIs.cpp)
    bool IsTokenAttack(int token);
    bool IsTokenDefense(int token);
    bool IsAviaBusy(int hex);
    bool IsArtImpact(Side side);
    bool IsMissingTokens(Side side);

    // --- resets (DataReset.cpp)
    void ResetAllTokenSelect();
    void ResetAllTokenMoves();
    void ResetAllAvia();
    void ResetAllAvia(Side side);
    void ResetAllFighters(Side side);

    // --- writes (DataSet.cpp)
    void SetTokenState(int id, TokenState value);
    void SetTokenPosition(int id, int pos, bool isAvia);
    // Sets the battle sector; NULL when sector has no value.
    void SetTokenSelected(int id, std::optional<int> sector);
    void SetTokenSelected(int id, int sector) { SetTokenSelected(id, std::optional<int>(sector)); }
    // Ticks (isOn) or unticks the piece: the sector keeps its magnitude and takes the sign.
    void SetTokenSelected(int id, bool isOn);
    void SetAllTokensWasAttackAndDefense(Side aggressor, Side defender, bool isArtImpact);

  private:
    static constexpr int UPDATE_COUNT = 12;

    void Log(const std::string& line) const;
    // Rolls back an open transaction and raises DataError(message).
    [[noreturn]] void Fail(const std::string& message);
    void CheckFile(bool isContinue);
    void UpdateTo11();
    void UpdateTo12();
    SqlText AviaGroup(Side side, bool isFigherOnly) const;

    // Follows the connection's rollbacks, which may undo a change of a hex's owner.
    void WatchRollbacks();
    void ForgetHexScores() { hexScores_.reset(); }
    void ForgetTurnMarks() { turnMarks_.reset(); }
    // Runs one of Data's writes; the kept hex scores and turn marks stay valid across it (a
    // write that may change a hex's owner calls ForgetHexScores, one of a piece's state or
    // battle marks ForgetTurnMarks). Returns the rows changed.
    int Write(const SqlText& sql, const DbParams& params = {});
    int64_t TotalChanges() const;

    DataContext ctx_;
    std::unique_ptr<DbFileLock> claim_;  // held from before con_ opens until after it closes
    std::unique_ptr<DbConnection> con_;
    std::optional<std::pair<int, int>> hexScores_;  // the Red Army's and the Wehrmacht's
    int64_t hexScoresAt_ = 0;  // the connection's count of changed rows they are valid at
    std::optional<std::unordered_map<int, TokenTurnMarks>> turnMarks_;
    int64_t turnMarksAt_ = 0;                // the same for them
    std::unique_ptr<ContentHasher> hasher_;  // follows con_; destroyed before it
    // Upgrade step i brings a file of layout i to layout i + 1; null where nothing changes.
    std::array<void (Data::*)(), UPDATE_COUNT> UpdateList{};
};

template <>
struct EnumNames<Data::_> {
    static constexpr std::string_view names[] = {"Game", "Hexes", "Tokens"};
};
template <>
struct EnumNames<Data::Game_> {
    static constexpr std::string_view names[] = {"key", "value"};
};
template <>
struct EnumNames<Data::Hexes> {
    static constexpr std::string_view names[] = {"id",    "is_road", "fort", "reinforcement",
                                                 "honor", "owner"};
};
template <>
struct EnumNames<Data::Tokens> {
    static constexpr std::string_view names[] = {
        "id",        "side",     "type",        "dist",       "is_6",           "force",
        "force_min", "force_b",  "force_b_min", "star",       "start_position", "position",
        "state",     "selected", "was_move",    "was_attack", "was_defense",    "info"};
};

}  // namespace talver
