#pragma once
// The controller of one device: the match as this device sees it, the turn and phase machine,
// movement, attacks, aviation and replacement orders, and the end of a match. One instance per
// device (a host and a client can live in one process); the screens and the message object are
// reached through the references below, never through a global.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/data/Data.h"
#include "core/game/Geometry.h"

namespace talver {

class AudioManager;
class DataFolder;
class Exchange;
class FrameLoop;
class Hex;
class IMailer;
class INetworkLayer;
class ISettings;
class Log;
class Random;
class ScreenLobby;
class ScreenMain;
class ScreenName;
class Token;
class WindowDialog;
class WindowFinalDialog;
class WindowResult;

// What the controller needs of the platform. All references outlive the controller.
struct GamePlatform {
    FrameLoop& Frames;                      // frame loop and timers
    INetworkLayer& Net;                     // host-client layer; its HostLog is the rules' log
    ISettings& Settings;                    // user settings and mail settings
    DataFolder& Folder;                     // the persistent data folder
    Log& PlatformLog;                       // the platform log
    IMailer& Mailer;                        // e-mail
    Random& Rnd;                            // this device's shared random generator
    std::function<void()> CloseProgram;     // ends the program
    std::function<void()> KeepScreenAwake;  // asks the platform not to dim the screen
};

class Game {
  public:
    static constexpr int HEX_MAX = 372;
    static constexpr int TURN_MAX = 10;

    explicit Game(GamePlatform platform);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // ---- references to the screen objects, set by whoever builds the device ----
    AudioManager* Audio = nullptr;
    talver::ScreenName* ScreenName = nullptr;
    talver::ScreenLobby* ScreenLobby = nullptr;
    talver::ScreenMain* ScreenMain = nullptr;
    WindowDialog* WinDialog = nullptr;
    WindowFinalDialog* WinFinalDialog = nullptr;
    WindowResult* WinResult = nullptr;
    talver::Exchange* Exchange = nullptr;

    GamePlatform& Platform() { return platform_; }

    // ---- match state (same on both devices unless marked local) ----
    std::unique_ptr<talver::Data> Data;  // the open game database
    std::map<int, Token*> Tokens;        // every piece by id; owned by the main screen
    std::array<Hex*, HEX_MAX> Hexes{};   // the map cells by index; owned by the main screen
    bool IsRKKA_PlayerOnHost = true;     // the Red Army player is on the host
    bool IsRKKA_OnPC = true;             // local: this device's player commands the Red Army
    std::string MyName;                  // local: this player's name
    std::string SecondPlayerName;        // local: the opponent's name
    std::string DBPath;                  // local: the data folder followed by "/"
    std::string FullDBName;              // local: full path of the open database file
    Token* SelectedToken = nullptr;      // local: selected for movement or replacement
    Side ActiveSide = Side::RKKA;        // side acting now; None in replacement until one ends
    Phases Phase = Phases::Movement;
    Side Aggressor = Side::RKKA;    // attacking side of the current movement phase
    Side Defender = Side::Germany;  // defending side of the current movement phase
    int UnderAttack = 0;            // attacked piece; 0 when no attack is prepared
    int HexUnderAttack = -1;        // hex of the attacked piece; -1 when none
    talver::Weather Weather = Weather::Snow;
    int Turn = 1;
    int ScoreRKKA = 0, ScoreGermany = 0;        // glory points
    int ScoreHexRKKA = 0, ScoreHexGermany = 0;  // honour of the hexes each side owns
    std::array<bool, HEX_MAX> Influence{};      // local: opponent's zone of control
    std::vector<int> SpotHexes;                 // local: path stack of the route search
    std::vector<int> UnderAttackTokens;         // local: opponent's pieces attackable now
    std::vector<int> FixedDice;  // local: dice for the next battle issued here (tests, scripts)

    Side Player_OnPC() const { return IsRKKA_OnPC ? Side::RKKA : Side::Germany; }
    // The glory score of this device's side.
    int MyScore() const { return IsRKKA_OnPC ? ScoreRKKA : ScoreGermany; }

    // ---- start of the program and of a match, leaving ----
    void StartUp();
    void StartLobby(const std::string& name);
    void Restart(bool isFast);
    void PrepareDB(bool isHost, bool isContinue, const std::string& dateTime,
                   const std::string& hostName);
    void PrepareState(const std::string& dbName, const std::string& fullDBName, bool isContinue,
                      const std::string& dbHost, const std::string& hostName);
    void SendNameToHost(const std::string& clientName);
    void StartMultiplayerGame();
    void Quit();
    void FullQuit(bool isRKKA);
    // The file stem of a match started at `dateTime` ("yyyy-MM-dd HH:mm:ss") with the Red Army
    // on the host or not; nullopt when the text is not such a date.
    static std::optional<std::string> DbStem(const std::string& dateTime, bool isRKKA_PlayerOnHost);

    // ---- turn and phase machine ----
    void ButtonsOnOff();
    void ChangeStep();
    void OnClickRegenDone();
    void RegenDone(Side side, int weather, bool isContinueAfter5);
    void NewTurn(int weather);
    void ChangeControlToDefender(int hex);
    void ChangeControlToAggressor();
    void VisualChangeControlToDefender();
    void VisualChangeControlToAggressor();
    void BuildDaisyInDB();

    // ---- movement ----
    void SelectForMovement(Token& token, bool isMoved);
    void SpotGenerate(Token& go);
    void SpotHide();
    void BuildAllRoutes(int z, int hex, int direct, bool isRoad, bool isBonus);
    void AfterClickHex(Hex& hex);
    bool IsUnderAttackToken(const Token& token) const;
    void SetTokenPosition(int id, int pos);
    void InstantMove(int token, int fromHex, int toHex);
    int GetFreeHex(int hex) const;
    void HideAllHex();

    // ---- attacks and zone of control ----
    void ShowAllAttackedHexes();
    void BuildInfluence();
    void PrepareToAttackAsync(Vector2 pixelPoint, int token, int hex);
    void SelectForBattle(Token& token);
    void SetTokenSelected(int id, bool isOn);
    void CancelBattleOnAggressor();
    void CancelBattle();
    void BuildBattleSpot(int hex);

    // ---- aviation ----
    bool IsValid(int aviaId, int hexId) const;
    std::string GetSturmRole(int hexId);
    void SetAvia(int hexId, int tokenId);
    void ResetAvia(Side side);

    // ---- replacement ----
    void ShowRegenHexes();
    void SelectForRegen(Token& token);
    void AfterClickRegenButton(int newTokenId, int star, int hex);
    void CancelRegenSelect();
    void DoRegenFromPanel(Side side, int oldTokenId, int newTokenId, int score);
    void DoRegenFromHex(Side side, int newTokenId, int score, int hex);
    void DoRegenFromMap(int oldTokenId, int newTokenId);
    void Deploy_6();

    // ---- battle ----
    void PrepareBattle();
    void Battle(const std::vector<int>& cubes, const std::vector<int>& aggTokens,
                const std::vector<int>& aggAviaTokens, const std::vector<int>& defAviaTokens);

    // ---- end of a match ----
    void ShowFinalDialog(bool isShortGame);
    // The result report body: the Red Army line, then the Wehrmacht line.
    std::string ResultReport(bool isShortGame);

    // ---- logging ----
    // A rules line: through the networking layer's host log (it also reaches the log file).
    void HostLog(const std::string& line);
    // A rules error: an operation ended because of inconsistent data.
    void LogError(const std::string& line);

    // The piece on a hex, nullptr when none.
    Token* TokenOnHex(int hex) const;
    // The hex under the picture of a piece; -1 for a hidden piece.
    int HexOf(const Token& token) const;
    // Shows the four scores on the main screen.
    void ShowScores();
    // Recomputes the two hex scores from the database.
    void RecomputeHexScores();

  private:
    // Resumes the stored phase of a loaded match.
    void ResumePhase();

    GamePlatform platform_;
};

// Error raised by the rules for states that only inconsistent data can produce; the message is
// Russian and names the offending values. It ends the current operation and reaches the log.
class RulesError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace talver
