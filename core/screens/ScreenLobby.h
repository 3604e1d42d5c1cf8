#pragma once
// The lobby screen: open a new game as host on either side, join a listed lobby, continue or
// delete a game saved in the data folder, quit; holding the Space key shows the direct panel.
// It drives the session (NetConnection) and receives its reports while it is active (shown).
// Its timed steps (the delayed start on real time, the clearing of the error line and the
// cancel button's delay on the game clock) stop when the screen is opened again, quits or is
// hidden.
// Its revision moves with every change of its own panels and labels; the entries have their own.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/screens/LobbyButton.h"
#include "core/ui/Revisioned.h"
#include "core/ui/Widgets.h"

namespace talver {

struct FinishedMatch;

class DataFolder;
class FrameLoop;
class Game;
class INetworkLayer;
class Log;
class NetConnection;
class WindowDialog;
struct LobbyRecord;

class ScreenLobby : public Revisioned {
  public:
    using Time = std::chrono::system_clock::time_point;

    static constexpr double TEXT_DURATION = 8.0;    // seconds a text stays in txtError
    static constexpr double CANCEL_DELAY = 15.0;    // seconds the cancel button stays hidden
    static constexpr std::size_t JOIN_ENTRIES = 5;  // lobby-list entries of the layout
    static constexpr std::size_t LOAD_ROWS = 6;     // saved-game rows of the layout

    // All references outlive the screen; `conn` is only used after construction. `frames` is
    // the game clock of the timed steps, `realFrames` the real-time clock of the start delay.
    ScreenLobby(FrameLoop& frames, FrameLoop& realFrames, Game& game, NetConnection& conn,
                INetworkLayer& net, WindowDialog& dialog, DataFolder& folder, Log& log,
                std::string version);
    ~ScreenLobby();
    ScreenLobby(const ScreenLobby&) = delete;
    ScreenLobby& operator=(const ScreenLobby&) = delete;

    Widget screen;  // the screen itself; active while shown
    Panel panDirect, panLobby, panCreate, panLoad, panWait;
    Label txtError, txtVersion, txtGameDate;
    Label& txtMessage = txtError;  // the notice line under its older name
    std::vector<LobbyButton> joinButtons;
    std::vector<LobbyButton> loadButtons;
    std::vector<Button> deleteButtons;
    Button btnCreateShow, btnLoadShow, btnCancelLobby;
    Button btnDirectHostRKKA, btnDirectHostGermany, btnDirectClientRKKA, btnDirectClientGermany;
    Button btnCreateLobbyRKKA, btnCreateLobbyGermany, btnQuit;
    bool spaceHeld = false;   // the Space key, held: set by the platform's input
    bool openedFast = false;  // how the lobby was last opened
    // Watches a finished match of the list (its file's full path); none: a finished match is
    // listed without being watched.
    std::function<void(const std::string& path)> onWatch;

    // Resets the screen, makes it active and starts the session after 0 (fast) or 1 second.
    void Open(bool isFast);
    // Hides the screen; it becomes inactive.
    void Hide();
    void ShowCreatePanel();
    void ShowLoadPanel();
    void CreateLobbyAsync(bool isRKKA);
    void JoinLobby(const std::string& lobbyId, const std::string& version);
    void CancelWait();
    void PrintLobby(const std::vector<LobbyRecord>& list);
    void LoadListUpdate();
    void DeleteFile(const std::string& fileName, Time date, std::size_t row,
                    bool isFinished = false);
    void CreateLoadingLobby(Time date, bool isRKKA);
    void OnClientJoin();
    void PrintError(const std::string& text);
    void PrintQuit(const std::string& text) { PrintError(text); }
    void PrintQuick(const std::string& text);
    void ShowCancelButton();

    // The date and side of a saved game's file name, nullopt unless the name is one
    // ("yyyyMMddHHmmss" + side digit + ".db", read as local time).
    struct SavedGame {
        Time date;
        bool isRKKA;
    };
    static std::optional<SavedGame> ParseSavedName(const std::string& fileName);
    // The caption of a finished match: date, opponent and side, both totals, short or full.
    static std::string HistoryCaption(Time date, const FinishedMatch& match);
    // Fills a lobby-list entry from a listed lobby: the side the joining player takes, the
    // creation time shifted by 6 hours, the host's version.
    static void FillEntry(LobbyButton& entry, const LobbyRecord& lobby);

  private:
    // The names ("<stem>.db") under which this device's copies (kept as "second.db") of relay
    // matches it played as client are listed: unfinished, with its relay place still fresh.
    std::vector<std::string> ClientRelayCopies() const;
    void OnEnable();
    void OnDisable();
    void ShowLobbyPanel(bool isFast);
    void OnFrame();
    void Quit();
    template <typename W>
    void Show(W& widget, bool on) {
        Set(widget.shown, on);
    }

    // Cancels every pending timed step, on either clock.
    void StopSteps();

    FrameLoop& frames_;
    FrameLoop& realFrames_;
    Game& game_;
    NetConnection& conn_;
    INetworkLayer& net_;
    WindowDialog& dialog_;
    DataFolder& folder_;
    Log& log_;
    std::string version_;
    int steps_ = 0;  // owner of the timed steps, apart from the per-frame check
};

}  // namespace talver
