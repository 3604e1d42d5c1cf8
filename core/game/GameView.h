#pragma once
// What the rules tell the screens: the program's screens and notices, the head-up display of a
// match (turn, weather, scores, buttons and shades, panels), the questions and messages, the
// battle report and the sounds, and the changes of the pieces and cells. The rules call it and
// never look at what the screens show; core/screens implements it.

#include <functional>
#include <string>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/game/Geometry.h"

namespace talver {

class Hex;
class Token;

// Which controls of the map screen the player has now.
struct Controls {
    bool pass = false;        // the pass button
    bool ready = false;       // the defender's ready button
    bool go = false;          // the aggressor's battle button
    bool regen = false;       // the replacement-done button
    bool avia = false;        // the aviation panel
    bool fog = false;         // the shade over the map while the opponent acts
    bool fogSupport = false;  // the shade while the opponent prepares the defence
    bool fogRegen = false;    // the shade while the opponent replaces
    bool map = false;         // the map may be scrolled
    bool operator==(const Controls&) const = default;
};

class GameView {
  public:
    virtual ~GameView() = default;

    // ---- the program ----
    // The program has started: the music starts, the lobby and the map screen are hidden.
    virtual void StartUp() = 0;
    // Back to the lobby (fast: without its opening animation); the other screens are hidden.
    virtual void ShowLobby(bool isFast) = 0;
    // A notice in the lobby: the other player left, a match could not be opened.
    virtual void LobbyNotice(const std::string& text) = 0;
    // A match begins: the lobby is hidden and the map screen opened.
    virtual void ShowMatch() = 0;
    // Whether the map screen is open.
    virtual bool IsMatchShown() const = 0;

    // ---- the head-up display ----
    virtual void ShowTurn(int turn) = 0;
    virtual void ShowWeather(Weather weather) = 0;
    virtual void ShowScores(int scoreRKKA, int scoreHexRKKA, int scoreGermany,
                            int scoreHexGermany) = 0;
    virtual void ShowSecondName(const std::string& name) = 0;
    virtual void ShowControls(const Controls& controls) = 0;
    // The aviation panel holds these free aircraft.
    virtual void FillAviaPanel(const std::vector<TokensInfo>& tokens) = 0;
    // The replacement panel offers these pieces for the hex (0: for the selected piece).
    virtual void FillRegenPanel(const std::vector<TokensInfo>& tokens, int hex) = 0;
    virtual void ShowRegenPanel(bool isOn) = 0;
    // Centres the map on a point of the map.
    virtual void CenterMap(Vector2 pixelPoint) = 0;
    // The other device's player scrolled the map.
    virtual void ScrollMap(Vector2 position, Vector2 pivot, float scale) = 0;

    // ---- questions and messages ----
    // A question (isQuestion: yes and no) or a message (one button, onYes); either action may
    // be empty. A later dialog replaces one still open.
    virtual void OpenDialog(const std::string& text, bool isQuestion, std::function<void()> onYes,
                            std::function<void()> onNo) = 0;
    // A yes/no question about pieces of the map: they are marked there while it is asked.
    virtual void AskAboutPieces(const std::string& question, const std::vector<int>& pieces,
                                std::function<void()> onYes, std::function<void()> onNo) = 0;
    // A message for the player that never cuts short a question waiting for its answer: it is
    // shown once that has been answered.
    virtual void Notice(const std::string& text) = 0;
    // Whether the dialog window is shown (fading out after an answer included).
    virtual bool IsDialogShown() const = 0;

    // ---- the battle report and the sounds ----
    // May throw when a part cannot be shown; the rules end the battle then.
    virtual void ClearReport() = 0;
    virtual void ReportLine(const std::string& text) = 0;
    // A line with the picture of a piece before and after the battle.
    virtual void ReportPiece(int token, TokenState stateBefore, TokenState stateAfter,
                             bool isEscape, const std::string& text) = 0;
    // The grid of the attacking pieces.
    virtual void ReportGrid(const std::vector<TokensInfo>& tokens) = 0;
    // The report is closed, as its button closes it, and `action` runs once it is out of sight
    // (at once when none is shown): what ends the match never stands over a report.
    virtual void AfterReport(std::function<void()> action) = 0;
    virtual void PlaySound(SoundEvents event) = 0;

    // ---- pieces and cells ----
    // The pieces are about to be destroyed: a match is being loaded.
    virtual void PiecesRemoved() = 0;
    // The pieces of a match were created (Game::Tokens holds them all).
    virtual void PiecesCreated() = 0;
    // The piece stands on its hex (or left the map) at once.
    virtual void PiecePlaced(const Token& token) = 0;
    // The piece was ordered from fromHex along the first routeLength hexes of route to its
    // hex. When the walk is over the view calls Token::MoveDone.
    virtual void PieceWalks(const Token& token, int fromHex, const std::vector<int>& route,
                            int routeLength) = 0;
    // The piece's state or markers changed.
    virtual void PieceChanged(const Token& token) = 0;
    // The cell's overlay state changed.
    virtual void CellChanged(const Hex& hex) = 0;
    // Everything on the map is drawn again from the rules (after a failed order was undone).
    virtual void Redraw() = 0;
};

}  // namespace talver
