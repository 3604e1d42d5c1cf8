/*
 * Declares the adapter between the game rules and the user interface. The rules call a GameView;
 * GameScreens implements it by delegating to the screens bundled in a ScreenSet. It keeps no state
 * besides those references, so whatever is shown is stored in the screens themselves, and a screen
 * changed by other code is seen correctly by the next query.
 */
#pragma once
// The screens of one device as the rules see them: the view interface of the rules carried out
// on the name and lobby screens, the map screen, the dialog, the battle report and the sound.

#include "core/game/GameView.h"

namespace talver {

// Declared only, since references need no full type; code that includes this header does not pull
// in the screens.
class AudioManager;
class ScreenLobby;
class ScreenMain;
class ScreenName;
class WindowDialog;
class WindowResult;

// The screens one device shows; all outlive this object.
struct ScreenSet {
    // References, so a set cannot be built with a screen left out, and cannot be reassigned to
    // other screens later.
    AudioManager& audio;
    ScreenName& name;
    ScreenLobby& lobby;
    ScreenMain& main;
    WindowDialog& dialog;
    WindowResult& result;
};

class GameScreens : public GameView {
  public:
    // Taking the set by value copies the references, not the screens; the set passed in may be a
    // temporary.
    explicit GameScreens(ScreenSet screens) : s_(screens) {}

    void StartUp() override;
    void ShowLobby(bool isFast) override;
    void LobbyNotice(const std::string& text) override;
    void ShowMatch() override;
    // Read from the map screen at the time of the call, like IsDialogShown from the dialog.
    bool IsMatchShown() const override;

    void ShowTurn(int turn) override;
    void ShowWeather(Weather weather) override;
    void ShowScores(int scoreRKKA, int scoreHexRKKA, int scoreGermany,
                    int scoreHexGermany) override;
    void ShowSecondName(const std::string& name) override;
    void ShowControls(const Controls& controls) override;
    void FillAviaPanel(const std::vector<TokensInfo>& tokens) override;
    void FillRegenPanel(const std::vector<TokensInfo>& tokens, int hex) override;
    void ShowRegenPanel(bool isOn) override;
    void CenterMap(Vector2 pixelPoint) override;
    void ScrollMap(Vector2 position, Vector2 pivot, float scale) override;

    void OpenDialog(const std::string& text, bool isQuestion, std::function<void()> onYes,
                    std::function<void()> onNo) override;
    void AskAboutPieces(const std::string& question, const std::vector<int>& pieces,
                        std::function<void()> onYes, std::function<void()> onNo) override;
    void Notice(const std::string& text) override;
    bool IsDialogShown() const override;

    void ClearReport() override;
    void ReportLine(const std::string& text) override;
    void ReportPiece(int token, TokenState stateBefore, TokenState stateAfter, bool isEscape,
                     const std::string& text) override;
    void ReportGrid(const std::vector<TokensInfo>& tokens) override;
    void AfterReport(std::function<void()> action) override;
    void PlaySound(SoundEvents event) override;

    void PiecesRemoved() override;
    void PiecesCreated() override;
    void PiecePlaced(const Token& token) override;
    void PieceWalks(const Token& token, int fromHex, const std::vector<int>& route,
                    int routeLength) override;
    void PieceChanged(const Token& token) override;
    void CellChanged(const Hex& hex) override;
    void Redraw() override;

  private:
    // Const methods can still reach the screens as non-const through these references.
    ScreenSet s_;
};

}  // namespace talver
