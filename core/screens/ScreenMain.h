#pragma once
// The map screen of a running match: the map view with its cells and pieces, and the head-up
// display around it (title, clock, opponent's name, scores, weather, flag, buttons, shades,
// aviation and replacement panels). It holds no game state: the rules call its operations to
// show what changed, and its buttons and pictures start the rules' operations. Its revision
// moves with the head-up display (texts, buttons, shades, panels, the orientation marker); the
// map view, the chips and the pictures of the cells and pieces count their own.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/screens/Drag.h"
#include "core/screens/HexPicture.h"
#include "core/screens/PinchableScrollRect.h"
#include "core/screens/RegenButton.h"
#include "core/screens/TokenPicture.h"
#include "core/ui/Revisioned.h"
#include "core/ui/Widgets.h"

namespace talver {

class Game;
class Hex;
class Token;

class ScreenMain : public Revisioned {
  public:
    static constexpr int AVIA_CHIPS = 6;   // chips of the aviation panel
    static constexpr int REGEN_CHIPS = 8;  // chips of the replacement panel

    explicit ScreenMain(Game& game);
    ~ScreenMain();

    Widget screen;  // the screen itself
    PinchableScrollRect map;
    PinchableScrollRect& Map() { return map; }
    Vector3 orientir{};  // the orientation marker a moving piece puts on its next waypoint
    const Vector3& Orientir() const { return orientir; }
    void SetOrientir(Vector3 at) { Set(orientir, at); }

    Panel panStatRKKA, panStatGermany;
    Label txtRKKA_RKKAStar, txtRKKA_RKKAStarHex, txtRKKA_GermanyStar, txtRKKA_GermanyStarHex;
    Label txtGermany_RKKAStar, txtGermany_RKKAStarHex, txtGermany_GermanyStar,
        txtGermany_GermanyStarHex;
    Label txtTitle, txtTime, txtSecondName;
    Panel fog, fogSupport, fogRegen;
    Panel panAvia, panRegen;
    std::array<Panel, 4> panWeather;
    Button flagUSSR, flagReich;
    Button btnPass, btnReady, btnGo, btnRegen, btnResetAvia, btnQuit;
    // The quit button asks first (QUIT_QUESTION) and leaves on "yes"; off, it leaves at once,
    // as scripts and bots press it. A player at the program's window is asked.
    bool askBeforeQuit = false;
    static constexpr const char* QUIT_QUESTION =
        "Выйти из партии? Её можно будет продолжить из сохранённых игр.";
    std::vector<std::unique_ptr<Drag>> drags;                // aviation chips, display order
    std::vector<std::unique_ptr<RegenButton>> regenButtons;  // replacement chips, display order

    // The map layers: cells by index (created once) and pieces by id (created per match).
    std::vector<HexPicture> cells;
    std::map<int, std::unique_ptr<TokenPicture>> pieces;

    // The picture of a piece; nullptr when there is none.
    TokenPicture* Piece(int id);
    const TokenPicture* Piece(int id) const;
    // Destroys every piece picture; creates one for every piece of the rules.
    void RemovePieces();
    void CreatePieces();
    // Whether a piece picture walks a route.
    bool AnyPieceWalks() const;
    // Every piece and cell drawn again from the rules.
    void Redraw();
    void Open();
    void Hide();
    void ShowTurn(int turn);
    void ShowWeather(Weather weather);
    void ShowScore(int scoreRKKA, int scoreRKKAHex, int scoreGermany, int scoreGermanyHex);
    // The four labels of one side's score panel, in the order ShowScore fills them.
    std::array<Label*, 4> ScoreLabels(bool rkka);
    void ShowSecondName(const std::string& name);
    void SetInterfaceOnOff(bool isPass, bool isReady, bool isGo, bool isRegen, bool isAvia,
                           bool isFog, bool isFogSupport, bool isFogRegen, bool isMap);
    void FillAviaPanel(const std::vector<TokensInfo>& tokens);
    void FillRegenPanel(const std::vector<TokensInfo>& tokens, int hex);
    void ShowRegenPanelOnOff(bool isOn);
    void ScrollMap(Vector2 position, Vector2 pivot, float scale);

    // Becoming active and inactive: connects and disconnects the controls and the clock.
    void OnEnable();
    void OnDisable();
    // Seconds counted by the clock since the screen became active.
    int ElapsedSeconds() const { return seconds_; }
    // The revision without the clock's ticks: it moves only when something else shown changed.
    uint64_t RevisionBesideClock() const { return Revision() - clockChanges_; }

  private:
    Game& game_;
    int seconds_ = 0;
    uint64_t clockChanges_ = 0;  // the revision's steps the clock made
};

}  // namespace talver
