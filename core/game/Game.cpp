/*
 * Runs the life of one match on this device: it builds the map cells, opens or creates the match
 * file, rebuilds the playing state from it, and leads back to the lobby on a pause, a quit or a
 * failed opening. PrepareDB checks the date and picks the file name, then PrepareState opens the
 * file, reads the parameters, lets StartMultiplayerGame recreate the pieces and takes up the saved
 * phase through ResumePhase. StartUp has to come first, because the cells it makes are used
 * without a check when a match is loaded. Storage failures go through Exchange, which ends in
 * PauseMatch.
 */
#include "core/game/Game.h"

#include <sqlite3.h>

#include <cstdio>

#include "core/db/DataError.h"
#include "core/db/DbJournal.h"
#include "core/game/Exchange.h"
#include "core/game/Functions.h"
#include "core/game/Hex.h"
#include "core/game/MatchDate.h"
#include "core/game/Token.h"
#include "core/platform/DataFolder.h"
#include "core/platform/FrameLoop.h"
#include "core/platform/INetworkLayer.h"
#include "core/platform/Log.h"
#include "core/platform/Version.h"
#include "net/channel/LogLine.h"

namespace talver {

namespace {

// These two replace the default texts of Exchange::CannotStore, which speak of a paused match that
// can be continued; here no match has begun.
const char* const NO_ROOM_FOR_MATCH =
    "Партия не начата: на этом устройстве нет места для файла партии.";
const char* const CANNOT_WRITE_MATCH =
    "Партия не начата: файл партии не удаётся записать на этом устройстве.";

}  // namespace

// The lambda given to HeldReport reaches platform_ through LogError, so it may be called only once
// platform_ has been moved in. The view and the exchange are not owned and must outlive the game.
Game::Game(GamePlatform platform, GameView& view, talver::Exchange& exchange)
    : View(&view),
      Exchange(exchange),
      HeldReport([this](const std::string& line) { LogError(line); }),
      platform_(std::move(platform)) {
    if (platform_.KeepScreenAwake) platform_.KeepScreenAwake();
}

// Callbacks registered under this object must not run after it is gone.
Game::~Game() {
    platform_.Frames.CancelAll(this);
}

void Game::HostLog(const std::string& line) {
    platform_.Net.HostLog(line);
}

void Game::LogError(const std::string& line) {
    platform_.PlatformLog.Error("game", line);
}

// cells_ owns the hexes and Hexes holds plain pointers to them under the same index, so the two
// are always refilled together.
void Game::StartUp() {
    DBPath = platform_.Folder.Path();
    platform_.Folder.Delete("log.txt");
    cells_.clear();
    for (int i = 0; i < HEX_MAX; ++i) {
        cells_.push_back(std::make_unique<Hex>(*this));
        Hexes[i] = cells_.back().get();
    }
    HostLog(std::string("Версия программы: ") + ProgramVersion());
    View->StartUp();
}

void Game::StartLobby(const std::string& name) {
    MyName = name;
    Restart(true);
}

void Game::Restart(bool isFast) {
    View->ShowLobby(isFast);
}

// The stem is the date's digits followed by 0 if the РККА player is on the host and 1 otherwise: 5
// March 2024, 07:08:09 with РККА on the host gives 202403050708090. An unreadable date gives no
// stem.
std::optional<std::string> Game::DbStem(const std::string& dateTime, bool isRKKA_PlayerOnHost) {
    const auto date = MatchDate::Read(dateTime);
    if (!date) return std::nullopt;
    char stem[96];
    // Seven ints of at most 11 characters each need 77 and a terminator, so 96 holds any values.
    std::snprintf(stem, sizeof stem, "%d%02d%02d%02d%02d%02d%d", date->year, date->month, date->day,
                  date->hour, date->minute, date->second, isRKKA_PlayerOnHost ? 0 : 1);
    return std::string(stem);
}

void Game::PrepareDB(bool isHost, bool isContinue, const std::string& dateTime,
                     const std::string& hostName) {
    HostLog(std::string("Продолжение? ") + (isContinue ? "True" : "False"));
    // True when both flags agree: with РККА not on the host, the client (isHost false) plays РККА.
    IsRKKA_OnPC = (IsRKKA_PlayerOnHost && isHost) || (!IsRKKA_PlayerOnHost && !isHost);
    const auto dateStem = DbStem(dateTime, IsRKKA_PlayerOnHost);
    if (!dateStem) {
        std::string problem;
        // Read a second time only for the reason, which DbStem does not pass on.
        MatchDate::Read(dateTime, &problem);
        // Cut before escaping, so that the cut cannot split an escape sequence.
        const std::string shown = net::EscapeControls(net::CutUtf8(dateTime, 64));
        LogError("Неверная дата партии: " + shown + " (" + problem + ")");
        View->LobbyNotice("Партия не начата: неверная дата «" + shown + "»: " + problem + ".");
        return;
    }
    if (!isContinue) {
        // The host's file is named after the date, while the client uses one name for every new
        // match; the date stem still reaches the client's file through dbHost.
        const std::string stem = isHost ? *dateStem : "second";
        PrepareState(stem, DBPath + stem + ".db", false, *dateStem, hostName);
    } else if (isHost) {
        Exchange.SendDB(*dateStem);
    }
}

void Game::PrepareState(const std::string& dbName, const std::string& fullDBName, bool isContinue,
                        const std::string& dbHost, const std::string& hostName) {
    DataContext context{DBPath, [this](const std::string& line) { HostLog(line); }};
    // Cleared before the file is opened: Exchange::CannotStore returns at once while the game is
    // paused, and a failure below would then go untold.
    paused_ = false;
    Data.reset();  // the previous match's file is closed before the next one opens
    const std::string name = dbName + ".db";
    bool existed = false;
    try {
        // Remembers whether the file was there before this attempt, since only a file begun here
        // may be removed after a failed write. Setting a damaged file aside clears it, because
        // whatever then bears the name is new.
        existed = platform_.Folder.Exists(name);
        try {
            Data = std::make_unique<talver::Data>(dbName, dbHost, hostName, isContinue, context);
        } catch (const DataError& e) {
            // A new match reuses the client's file name: a damaged file of that name is kept
            // aside under ".broken" and the new match is created in its place. A file that is
            // only locked, could not be read now or could not be written is no damaged file.
            if (isContinue || !existed || !e.IsBroken() || e.CannotWrite()) throw;
            LogError(std::string(e.what()) + "; файл сохранён как " + name + ".broken");
            const DataFolder& folder = platform_.Folder;
            DbJournal::SetAside(folder.FullPath(name), folder.FullPath(name + ".broken"));
            existed = false;
            Data = std::make_unique<talver::Data>(dbName, dbHost, hostName, isContinue, context);
        }
    } catch (const DataError& e) {
        Data.reset();
        LogError(e.what());
        if (!e.CannotWrite()) return NotOpened(e, isContinue);
        // A device that cannot write keeps no file it began: the other device is told, and
        // neither waits for this match.
        if (!existed) RemoveMatchFile(name);
        Exchange.CannotStore(0, e, e.NoRoom() ? NO_ROOM_FOR_MATCH : CANNOT_WRITE_MATCH);
        return;
    } catch (const std::exception& e) {
        Data.reset();
        LogError(e.what());
        return NotOpened(e, isContinue);
    }
    // The match file belongs to this program while it plays: holding the lock spares every
    // statement of the rules the locking and journal checks of a shared file, and the
    // write-ahead log makes each order's commit one fsync.
    DbJournal::HoldForPlay(Data->Con());
    Exchange.MatchOpened();
    const bool isHost = platform_.Net.IsHost();
    if (!isContinue && !isHost) {
        Data->SetParam(GameParams::ClientName, MyName);
        Exchange.Issue(SendNameToHostOrder{MyName});
    }
    FullDBName = fullDBName;
    // A missing, non-numeric or out-of-range value counts as 0; std::stoi reads leading digits, so
    // "12x" gives 12.
    auto intParam = [this](GameParams p) {
        const auto text = Data->GetParam(p);
        try {
            return text ? std::stoi(*text) : 0;
        } catch (const std::exception&) {
            return 0;
        }
    };
    ActiveSide = static_cast<Side>(intParam(GameParams::ActiveSide));
    Phase = static_cast<Phases>(intParam(GameParams::Phase));
    ScoreRKKA = intParam(GameParams::ScoreRKKA);
    ScoreGermany = intParam(GameParams::ScoreGermany);
    Turn = intParam(GameParams::Turn);
    const std::string weatherText = Data->GetParam(GameParams::Weather).value_or("");
    if (auto w = TryParse<talver::Weather>(weatherText)) {
        Weather = *w;
    } else {
        // Text that is no weather name is read as a number and its low two bits kept, so the
        // result stays within 0 ... 3: "7" gives 3.
        Weather = static_cast<talver::Weather>(intParam(GameParams::Weather) & 3);
    }

    SecondPlayerName =
        Data->GetParam(isHost ? GameParams::ClientName : GameParams::HostName).value_or("");
    View->ShowSecondName(net::EscapeControls(SecondPlayerName));

    SelectedToken = nullptr;
    UnderAttack = 0;
    HexUnderAttack = -1;
    turn5_ = Turn5::None;
    matchOver_ = false;
    // The active side starts as the aggressor; ResumePhase relies on this when it swaps the pair
    // for a saved defence phase.
    Aggressor = ActiveSide;
    Defender = ActiveSide == Side::Germany ? Side::RKKA : Side::Germany;

    // Has to precede ResumePhase, which looks up the attacked piece in Tokens. Likewise the hex
    // scores are recomputed before ShowScores reads them.
    StartMultiplayerGame();

    RecomputeHexScores();
    View->ShowTurn(Turn);
    View->ShowWeather(Weather);
    ShowScores();
    ButtonsOnOff();
    ResumePhase();
}

// For a continued match the other device's match is ended on any error; for a new one only when
// SQLite reports the file busy. An exception that is no DataError has no code and counts as not
// busy.
void Game::NotOpened(const std::exception& e, bool isContinue) {
    Restart(true);
    View->LobbyNotice(std::string("Не удалось открыть партию: ") + e.what());
    // A match open in another program cannot start here: the other device is not kept waiting
    // for it.
    const auto* data = dynamic_cast<const DataError*>(&e);
    const bool elsewhere = data && data->Code() == SQLITE_BUSY;
    if (isContinue || elsewhere) Exchange.EndRefusedMatch(e.what());
}

// Removes the database with its SQLite companion files, as a leftover journal could be taken for
// part of a new database of the same name. Each deletion has its own try, so one failure does not
// stop the others.
void Game::RemoveMatchFile(const std::string& name) {
    for (const char* part : {"", "-journal", "-wal", "-shm"}) {
        try {
            platform_.Folder.Delete(name + part);
        } catch (const std::exception& e) {
            LogError(e.what());
        }
    }
}

void Game::ResumePhase() {
    switch (Phase) {
        case Phases::Regen:
            ShowRegenHexes();
            break;
        case Phases::PrepareDefender:
        case Phases::PrepareAggressor: {
            // 0 means that no piece is under attack; it is not looked up, because operator[] would
            // add an entry for it.
            UnderAttack = Data->GetTokenSelected(0);
            Token* attacked = UnderAttack ? Tokens[UnderAttack] : nullptr;
            HexUnderAttack = attacked ? HexOf(*attacked) : -1;
            if (attacked) View->CenterMap(PixelOf(*attacked));
            if (Phase == Phases::PrepareDefender) {
                HostLog("Обработка фазы обороны.");
                // With Germany active, PrepareState sets Germany as aggressor and РККА as
                // defender, and this turns them round. It is right only once after that setting; a
                // second swap would undo it.
                std::swap(Aggressor, Defender);
                VisualChangeControlToDefender();
            } else {
                HostLog("Обработка фазы атаки.");
                VisualChangeControlToAggressor();
            }
            break;
        }
        case Phases::Movement:
            if (ActiveSide == Player_OnPC()) ShowAllAttackedHexes();
            break;
    }
}

void Game::StartMultiplayerGame() {
    HostLog("Запуск игры.");
    for (const HexesInfo& row : Data->GetAllHexesInfo()) {
        if (row.Id >= 0 && row.Id < HEX_MAX) Hexes[row.Id]->Init(row.Id, row.Is_Road == 1);
    }
    SelectedToken = nullptr;
    Tokens.clear();
    // The view is told while the pieces still exist, and Tokens is emptied first because it holds
    // plain pointers into pieces_.
    View->PiecesRemoved();
    pieces_.clear();
    for (const TokensInfo& row : Data->GetAllTokensInfo()) {
        const ForceType type = ParseOrZero<ForceType>(row.Type);
        pieces_.push_back(std::make_unique<Token>(*this));
        Token& token = *pieces_.back();
        token.Set(row.Id, row.Position, row.Dist, type, ParseOrZero<TokenState>(row.State),
                  row.Was_move == 1, row.Was_attack == 1);
        Tokens[row.Id] = &token;
        // Aircraft and pieces without a map position are kept in Tokens but occupy no hex, so
        // TokenOnHex does not find them.
        if (row.Position && !token.IsAvia && *row.Position >= 0 && *row.Position < HEX_MAX) {
            Hexes[*row.Position]->Token = row.Id;
        }
    }
    View->PiecesCreated();
    BuildInfluence();
    View->ShowMatch();
}

void Game::SendNameToHost(const std::string& clientName) {
    if (!Data) return;
    Data->SetParam(GameParams::ClientName, clientName);
    SecondPlayerName = clientName;
    // The name is stored as it came; shown and logged with its control characters escaped.
    HostLog("Имя второго игрока = " + net::EscapeControls(clientName));
    View->ShowSecondName(net::EscapeControls(clientName));
}

void Game::PauseMatch(const std::string& notice) {
    paused_ = true;
    HeldReport.Drop();
    // Nothing of an order that did not reach both files stays in the report.
    try {
        // A failure here is only logged, so that the network is still shut down and the lobby
        // shown.
        View->ClearReport();
    } catch (const std::exception& e) {
        LogError(e.what());
    }
    HostLog(notice);
    // Exchange::CannotStore issues its message to the other device before it calls PauseMatch,
    // since the connection ends here.
    platform_.Net.Shutdown();
    Restart(true);
    View->LobbyNotice(notice);
}

void Game::Quit() {
    Exchange.Issue(FullQuitOrder{IsRKKA_OnPC});
}

// isRKKA names the side that leaves. The device playing that side closes the program; the other
// one returns to the lobby with a notice, unless its own player has quit too.
void Game::FullQuit(bool isRKKA) {
    if (isRKKA == IsRKKA_OnPC) {
        hasQuit_ = true;
        // Without a connection to the other device there is nothing to wait for.
        INetworkLayer& net = platform_.Net;
        if (!net.IsServer() && !net.IsConnectedClient()) net.Shutdown();
        if (platform_.CloseProgram) platform_.CloseProgram();
        return;
    }
    platform_.Net.Shutdown();
    // Both players quit at once: this one has left already.
    if (hasQuit_) return;
    Restart(true);
    View->LobbyNotice(std::string("Игрок ") + (isRKKA ? "РККА" : "вермахта") + " вышел из игры.");
}

// Null for an index off the map, an empty hex (Token 0 or less) or an id without a piece.
Token* Game::TokenOnHex(int hex) const {
    if (hex < 0 || hex >= HEX_MAX || !Hexes[hex] || Hexes[hex]->Token <= 0) return nullptr;
    auto it = Tokens.find(Hexes[hex]->Token);
    return it == Tokens.end() ? nullptr : it->second;
}

int Game::HexOf(const Token& token) const {
    return token.HexId;
}

Vector2 Game::PixelOf(const Token& token) {
    return Functions::IsHex(token.HexId) ? Functions::HexToPixel(token.HexId) : OFF_MAP;
}

// Taken from the match file, so a match must be open and changes must be stored before they count.
void Game::RecomputeHexScores() {
    Data->GetScoreHex(ScoreHexRKKA, ScoreHexGermany);
}

void Game::ShowScores() {
    View->ShowScores(ScoreRKKA, ScoreHexRKKA, ScoreGermany, ScoreHexGermany);
}

}  // namespace talver
