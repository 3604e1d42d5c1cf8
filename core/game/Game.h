#pragma once
// The controller of one device: the match as this device sees it, the turn and phase machine,
// movement, attacks, aviation and replacement orders, and the end of a match. One instance per
// device (a host and a client can live in one process); the screens (through the view
// interface) and the message object are handed to it when it is made and reached through the
// members below, never through a global. The fields that are this device's own, not the match's,
// are grouped in GameLocal.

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
#include "core/game/GameLocal.h"
#include "core/game/GameView.h"
#include "core/game/Geometry.h"
#include "core/game/ReportHold.h"
#include "core/platform/MailSettings.h"

namespace talver {

class DataFolder;
class Exchange;
class FrameLoop;
class Hex;
class IMailer;
class INetworkLayer;
class IScreenshot;
class ISettings;
class Log;
class OrderScope;
class Random;
class Token;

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
    MailPasswordSource MailPassword;        // the mail account's password (never a setting)
    IScreenshot* Screenshot = nullptr;      // the screen capture; none: nothing is captured
};

class Game : public GameLocal {
  public:
    static constexpr int HEX_MAX = 372;
    static constexpr int TURN_MAX = 10;

    // The view and the exchange outlive the controller; neither is used before the device that
    // owns all three is built.
    Game(GamePlatform platform, GameView& view, talver::Exchange& exchange);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // ---- the screens and the message object, from the constructor ----
    GameView* View;  // never null; a test may put another view in place for a while
    talver::Exchange& Exchange;
    // The battle report and sounds of this device's orders that the other device has not yet
    // confirmed storing (Exchange holds and releases it).
    ReportHold HeldReport;

    GamePlatform& Platform() { return platform_; }

    // ---- match state, the same on both devices (this device's own fields: GameLocal) ----
    std::unique_ptr<talver::Data> Data;  // the open game database
    std::map<int, Token*> Tokens;        // every piece by id
    std::array<Hex*, HEX_MAX> Hexes{};   // the map cells by index (set by StartUp)
    bool IsRKKA_PlayerOnHost = true;     // the Red Army player is on the host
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
    std::optional<int> WehrmachtWeather;  // weather drawn by the Wehrmacht's replacement-done press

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
    // The quit of the player of `isRKKA`. The quitter's program closes, but its connection
    // stays up until the other device, having taken the quit, closes it: what that device sent
    // before it heard of the quit is still applied here, so both files hold the same orders.
    // The session ends the connection then (HasQuit); the owner bounds the wait.
    void FullQuit(bool isRKKA);
    // Whether this device's player has quit.
    bool HasQuit() const { return hasQuit_; }
    // Whether the match has ended (ShowFinalDialog has run): it takes no further order.
    bool MatchOver() const { return matchOver_; }
    // A device cannot store the match: the match stops here at the last order both files hold,
    // the connection is shut down and the lobby tells the player `notice`. The saved match is
    // continued later as any other.
    void PauseMatch(const std::string& notice);
    // Whether the match was paused so (until the next match starts).
    bool IsPaused() const { return paused_; }
    // The file stem of a match started at `dateTime` (a MatchDate) with the Red Army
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

    // ---- battle resolution (GameBattle*.cpp, GameRetreat.cpp, GameGroundBattle.cpp) ----
    // Result codes of air and ground battles, [die - 1][ratio column 0 ... 5].
    static constexpr std::array<std::array<int, 6>, 6> BattleCalculationTable{{
        {0, 0, 0, 2, 3, 3},
        {0, 0, 2, 3, 3, 4},
        {0, 2, 3, 3, 4, 4},
        {2, 3, 3, 4, 4, 5},
        {3, 3, 4, 4, 5, 5},
        {3, 4, 4, 5, 5, 5},
    }};
    // Result codes of artillery strikes and bombing, [die - 1][strike column 0 ... 2].
    static constexpr std::array<std::array<int, 3>, 6> BattleBombCalculationTable{{
        {0, 0, 0},
        {1, 1, 2},
        {1, 2, 2},
        {2, 2, 3},
        {2, 3, 3},
        {3, 3, 3},
    }};
    using RetreatOrder = std::array<Direct, 6>;
    // Retreat directions by preference: each side falls back toward its own rear.
    static constexpr RetreatOrder directRetreatRKKA{Direct::E,  Direct::NE, Direct::SE,
                                                    Direct::NW, Direct::SW, Direct::W};
    static constexpr RetreatOrder directRetreatGermany{Direct::W,  Direct::NW, Direct::SW,
                                                       Direct::NE, Direct::SE, Direct::E};

    // The first id of the shuffled group whose piece is alive; RulesError when none is.
    int GetSacrifice(const std::vector<int>& array);
    // Result code of the combat table for a die of 1 ... 6 and two strengths above 0; a ground
    // battle shifts the column by supports, terrain and weather and gives 1 below column 0.
    int GetFromBattleTable(int cube, bool isGroundBattle, int aggForce, int defForce,
                           FortTypes Fort, int supportAgg, int supportDef);
    // One step of loss (or destruction with isFullDamage); a destroyed piece pays its star, and
    // the attacked piece also its hex's honour, into the deltas. Returns the new state.
    TokenState SetTokenDamage(int token, bool isFullDamage, int& deltaRKKA, int& deltaGermany);
    void ArtImpact(int cube, int& deltaScoreRKKA, int& deltaScoreGermany);
    void AviaBattle(int cube, int aggSacrifice, int defSacrifice);
    void BombBattle(const std::vector<int>& cubes, int& deltaScoreRKKA, int& deltaScoreGermany);
    void GroundBattle(int cube, int sacrifice, int aviaSupportAgg, int aviaSupportDef,
                      int& deltaScoreRKKA, int& deltaScoreGermany);
    // Moves the attacked piece one hex back, pushing a friendly neighbour aside when it is
    // hemmed in; false when there is no way out.
    bool Retreat();
    // The first free neighbour of hex in the order of collection, -1 if none.
    int FindRetreatHex(int hex, const RetreatOrder& collection) const;
    // The first defender's piece next to the attacked hex that can step aside: returns its free
    // hex and puts its own hex into hex; -1 and -1 when there is none.
    int FindNeiToken(const RetreatOrder& collection, int& hex) const;

  private:
    // Steps 1 to 14 of a battle; throws on the first error.
    void ResolveBattle(const std::vector<int>& cubes, const std::vector<int>& aggTokens,
                       const std::vector<int>& aggAviaTokens,
                       const std::vector<int>& defAviaTokens);
    // Whether the ground battle takes place: the attacked piece lives and attackers remain.
    bool IsGroundBattle();
    // One bombing of the bombing part.
    void Bomb(const BomberPair& pair, int cube, int& deltaRKKA, int& deltaGermany);
    // Applies a ground battle result; true when the attacked hex has been cleared.
    bool GroundBattleOutcome(int result, int sacrifice, std::vector<TokensInfo>& attackers,
                             int& deltaRKKA, int& deltaGermany);
    // Retreat of the attacked piece (now in state `now`), or its destruction when it cannot.
    void RetreatOrDestroy(TokenState before, TokenState now, const char* retreatText,
                          int& deltaRKKA, int& deltaGermany);
    // A loss with its picture line ("... понесла потери." or "... уничтожена."); the new state.
    TokenState LoseStep(int token, bool isFullDamage, int& deltaRKKA, int& deltaGermany);
    // The attackers' report and their extra step after the attacked hex was cleared.
    void FollowUp(const std::vector<TokensInfo>& attackers);
    // The table row of a die; RulesError for a die outside 1 ... 6.
    static int CubeRow(int cube);
    // The piece with that id; RulesError when there is none.
    Token& TokenById(int id) const;
    // Report lines and sounds.
    void Report(const std::string& text);
    void Report(int token, TokenState stateBefore, TokenState stateAfter, bool isEscape,
                const std::string& text);
    void ReportGrid(const std::vector<TokensInfo>& tokens);
    void PlaySound(SoundEvents event);
    // Adds the honour of the attacked hex to the aggressor's delta.
    void PayHexHonour(int& deltaRKKA, int& deltaGermany);

  public:
    // ---- end of a match ----
    void ShowFinalDialog(bool isShortGame);
    // The result report body: the Red Army line, then the Wehrmacht line.
    std::string ResultReport(bool isShortGame);
    // The technical report: the screen captured to "screen.png", then after 500 ms the question
    // "Отправить отчёт разработчику?"; on "yes" the report mail is sent.
    void SendSMTPAsync();

    // Sends the technical report (the answer "yes" to the question).
    void SendTechnicalReport();

    // ---- logging ----
    // A rules line: through the networking layer's host log (it also reaches the log file).
    void HostLog(const std::string& line);
    // A rules error: an operation ended because of inconsistent data.
    void LogError(const std::string& line);

    // The piece on a hex, nullptr when none.
    Token* TokenOnHex(int hex) const;
    // The hex a piece stands on (or walks to); -1 off the map.
    int HexOf(const Token& token) const;
    // The map point of a piece's hex; OFF_MAP off the map.
    static Vector2 PixelOf(const Token& token);
    static constexpr Vector2 OFF_MAP{-100.0f, -100.0f};
    // Shows the four scores on the main screen.
    void ShowScores();
    // Recomputes the two hex scores from the database.
    void RecomputeHexScores();

  private:
    // Resumes the stored phase of a loaded match.
    void ResumePhase();
    // The Wehrmacht player has answered the turn-5 question; the answer goes out shortly.
    void AnswerTurn5();
    // The match file could not be opened: back to the lobby with the reason; a saved match
    // is refused.
    void NotOpened(const std::exception& e, bool isContinue);
    // Deletes a match file this device began, with its journals.
    void RemoveMatchFile(const std::string& name);

    GamePlatform platform_;
    bool hasQuit_ = false;
    // local: the turn-5 question on the Wehrmacht's device: not asked, asked (its window
    // shown), or answered (the answer waits to go out).
    enum class Turn5 { None, Asked, Answered } turn5_ = Turn5::None;
    bool matchOver_ = false;                      // the end of this match has run
    bool paused_ = false;                         // the match is paused: a device cannot store
    std::vector<std::unique_ptr<Hex>> cells_;     // the storage of Hexes
    std::vector<std::unique_ptr<Token>> pieces_;  // the storage of Tokens
};

// Error raised by the rules for states that only inconsistent data can produce; the message is
// Russian and names the offending values. It ends the current operation and reaches the log.
class RulesError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace talver
