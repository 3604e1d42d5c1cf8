/*
 * Carries the calls of the game rules to the screens of the device, mostly by passing the
 * arguments straight on. The changes between name, lobby and map screen are made here, by hiding
 * the others before opening the next. Calls about a single piece or cell first look up its picture
 * on the map screen and do nothing when there is none. Nothing is remembered between calls; the
 * two queries read the shown flags of the screens.
 */
#include "core/screens/GameScreens.h"

#include <utility>

#include "core/game/Hex.h"
#include "core/game/Token.h"
#include "core/screens/AudioManager.h"
#include "core/screens/ScreenLobby.h"
#include "core/screens/ScreenMain.h"
#include "core/screens/ScreenName.h"
#include "core/screens/WindowDialog.h"
#include "core/screens/WindowResult.h"

namespace talver {

// Starts the music and hides the lobby and the map. The name screen is left as it is.
void GameScreens::StartUp() {
    s_.audio.StartRotation();
    s_.lobby.Hide();
    s_.main.Hide();
}

// Also the way back from a match: the map screen is hidden here as well as the name screen.
void GameScreens::ShowLobby(bool isFast) {
    s_.name.Hide();
    s_.main.Hide();
    s_.lobby.Open(isFast);
}

void GameScreens::LobbyNotice(const std::string& text) {
    s_.lobby.PrintError(text);
}

// Hides the lobby only; the name screen is hidden by ShowLobby, which is expected to have run
// before.
void GameScreens::ShowMatch() {
    s_.lobby.Hide();
    s_.main.Open();
}

bool GameScreens::IsMatchShown() const {
    return s_.main.screen.shown;
}

void GameScreens::ShowTurn(int turn) {
    s_.main.ShowTurn(turn);
}

void GameScreens::ShowWeather(Weather weather) {
    s_.main.ShowWeather(weather);
}

void GameScreens::ShowScores(int scoreRKKA, int scoreHexRKKA, int scoreGermany,
                             int scoreHexGermany) {
    s_.main.ShowScore(scoreRKKA, scoreHexRKKA, scoreGermany, scoreHexGermany);
}

void GameScreens::ShowSecondName(const std::string& name) {
    s_.main.ShowSecondName(name);
}

void GameScreens::ShowControls(const Controls& c) {
    // The switches are passed by position, so their order must follow the parameters of
    // SetInterfaceOnOff, and a field added to Controls reaches the screen only when it is added
    // here too.
    s_.main.SetInterfaceOnOff(c.pass, c.ready, c.go, c.regen, c.avia, c.fog, c.fogSupport,
                              c.fogRegen, c.map);
}

void GameScreens::FillAviaPanel(const std::vector<TokensInfo>& tokens) {
    s_.main.FillAviaPanel(tokens);
}

void GameScreens::FillRegenPanel(const std::vector<TokensInfo>& tokens, int hex) {
    s_.main.FillRegenPanel(tokens, hex);
}

void GameScreens::ShowRegenPanel(bool isOn) {
    s_.main.ShowRegenPanelOnOff(isOn);
}

void GameScreens::CenterMap(Vector2 pixelPoint) {
    // Goes directly to the scrolling map, past the map screen. The call only sets the goal; the
    // map moves there over the following updates.
    s_.main.Map().CenteringMap(pixelPoint);
}

void GameScreens::ScrollMap(Vector2 position, Vector2 pivot, float scale) {
    s_.main.ScrollMap(position, pivot, scale);
}

void GameScreens::OpenDialog(const std::string& text, bool isQuestion, std::function<void()> onYes,
                             std::function<void()> onNo) {
    s_.dialog.Open(text, isQuestion, std::move(onYes), std::move(onNo));
}

void GameScreens::AskAboutPieces(const std::string& question, const std::vector<int>& pieces,
                                 std::function<void()> onYes, std::function<void()> onNo) {
    // Always a question, hence the fixed true; the pieces go last, after both handlers.
    s_.dialog.Open(question, true, std::move(onYes), std::move(onNo), pieces);
}

void GameScreens::Notice(const std::string& text) {
    s_.dialog.Tell(text);
}

bool GameScreens::IsDialogShown() const {
    return s_.dialog.window.shown;
}

void GameScreens::ClearReport() {
    s_.result.Rezzet();
}

void GameScreens::ReportLine(const std::string& text) {
    s_.result.Append(text);
}

void GameScreens::ReportPiece(int token, TokenState stateBefore, TokenState stateAfter,
                              bool isEscape, const std::string& text) {
    s_.result.Append(token, true, stateBefore, stateAfter, isEscape, text);
}

void GameScreens::ReportGrid(const std::vector<TokensInfo>& tokens) {
    s_.result.AppendGrid(tokens);
}

void GameScreens::AfterReport(std::function<void()> action) {
    s_.result.CloseThen(std::move(action));
}

void GameScreens::PlaySound(SoundEvents event) {
    s_.audio.PlaySoundEvent(event);
}

void GameScreens::PiecesRemoved() {
    s_.main.RemovePieces();
}

void GameScreens::PiecesCreated() {
    s_.main.CreatePieces();
}

void GameScreens::PiecePlaced(const Token& token) {
    // Piece() may return null for an id without a picture; the call is then dropped, as in
    // PieceWalks and PieceChanged.
    if (TokenPicture* piece = s_.main.Piece(token.Id)) piece->Place();
}

void GameScreens::PieceWalks(const Token& token, int fromHex, const std::vector<int>& route,
                             int routeLength) {
    if (TokenPicture* piece = s_.main.Piece(token.Id)) piece->Walk(fromHex, route, routeLength);
}

void GameScreens::PieceChanged(const Token& token) {
    if (TokenPicture* piece = s_.main.Piece(token.Id)) piece->Refresh();
}

void GameScreens::CellChanged(const Hex& hex) {
    // The size is cast to int so that the comparison stays signed. An index outside the list, or
    // any index while the list is empty, is ignored.
    if (hex.Index >= 0 && hex.Index < static_cast<int>(s_.main.cells.size())) {
        s_.main.cells[hex.Index].Show(hex.shownState);
    }
}

void GameScreens::Redraw() {
    s_.main.Redraw();
}

}  // namespace talver
