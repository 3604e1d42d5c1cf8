/*
 * Runs the lobby screen: it turns button presses into calls on the connection, and shows the
 * lobbies, saved games and errors that come back. Open resets the panels and queues a delayed step
 * that opens the connection; from then on results arrive through the three callbacks OnEnable
 * hands to conn_. Saved games take another path: the folder is read when the load panel is shown,
 * file names are parsed into a date and a side, and each row is wired to continue, watch or delete
 * its file. Delayed steps are queued under the address of steps_ and the per-frame handler under
 * this, so the steps can be cancelled while the frame handler keeps running.
 */
#include "core/screens/ScreenLobby.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>

#include "core/data/FinishedMatch.h"
#include "core/game/Game.h"
#include "core/platform/DataFolder.h"
#include "core/platform/FrameLoop.h"
#include "core/platform/INetworkLayer.h"
#include "core/platform/Log.h"
#include "core/screens/WindowDialog.h"
#include "core/session/ConnectionWatch.h"
#include "core/session/NetConnection.h"
#include "core/session/RelayPlaceFile.h"
#include "core/session/RelayRejoinChoice.h"
#include "core/session/ResumeKeyFile.h"

namespace talver {

namespace {

constexpr const char* kDomain = "lobby";
// Added to a record's creation time before the entry receives it: created at 09:00, passed on as
// 15:00.
constexpr auto kCreatedOffset = std::chrono::hours(6);

std::string DateText(ScreenLobby::Time t) {
    return NetConnection::DateText(t);
}

}  // namespace

// The row vectors get their sizes here, and the filling code takes its limits from those sizes.
// Click handlers are not attached yet; OnEnable does that when the screen is first shown.
ScreenLobby::ScreenLobby(FrameLoop& frames, FrameLoop& realFrames, Game& game, NetConnection& conn,
                         INetworkLayer& net, WindowDialog& dialog, DataFolder& folder, Log& log,
                         std::string version)
    : joinButtons(JOIN_ENTRIES),
      loadButtons(LOAD_ROWS),
      deleteButtons(LOAD_ROWS),
      frames_(frames),
      realFrames_(realFrames),
      game_(game),
      conn_(conn),
      net_(net),
      dialog_(dialog),
      folder_(folder),
      log_(log),
      version_(std::move(version)) {
    for (Button* b : {&btnCreateShow, &btnLoadShow, &btnCancelLobby, &btnDirectHostRKKA,
                      &btnDirectHostGermany, &btnDirectClientRKKA, &btnDirectClientGermany,
                      &btnCreateLobbyRKKA, &btnCreateLobbyGermany, &btnQuit})
        b->Show(true);
    for (Button& b : deleteButtons) b.Show(true);
    txtVersion.Show(true);
    txtGameDate.Show(true);
    txtError.Show(true);
}

// Queued callbacks capture this, so both owner keys have to be cancelled before the object goes
// away.
ScreenLobby::~ScreenLobby() {
    frames_.CancelAll(this);
    StopSteps();
}

void ScreenLobby::OnEnable() {
    btnDirectHostRKKA.onClick = [this] { conn_.DirectStartHost(true); };
    btnDirectHostGermany.onClick = [this] { conn_.DirectStartHost(false); };
    btnDirectClientRKKA.onClick = [this] { conn_.DirectStartClient(true); };
    btnDirectClientGermany.onClick = [this] { conn_.DirectStartClient(false); };
    btnCreateLobbyRKKA.onClick = [this] { CreateLobbyAsync(true); };
    btnCreateLobbyGermany.onClick = [this] { CreateLobbyAsync(false); };
    btnCancelLobby.onClick = [this] { CancelWait(); };
    btnCreateShow.onClick = [this] { ShowCreatePanel(); };
    btnLoadShow.onClick = [this] { ShowLoadPanel(); };
    btnQuit.onClick = [this] { Quit(); };
    conn_.SetDelegate([this](const std::string& text) { PrintError(text); },
                      [this](const std::vector<LobbyRecord>& list) { PrintLobby(list); },
                      [this] { OnClientJoin(); });
    // Cancelling first leaves one frame handler even if OnEnable runs twice in a row.
    frames_.CancelAll(this);
    frames_.OnFrame(this, [this](float) { OnFrame(); });
}

void ScreenLobby::OnDisable() {
    for (Button* b : {&btnCreateShow, &btnLoadShow, &btnCancelLobby, &btnDirectHostRKKA,
                      &btnDirectHostGermany, &btnDirectClientRKKA, &btnDirectClientGermany,
                      &btnCreateLobbyRKKA, &btnCreateLobbyGermany, &btnQuit})
        b->onClick = nullptr;
    // From here the connection no longer calls into this screen, until OnEnable sets the callbacks
    // again.
    conn_.SetDelegate(nullptr, nullptr, nullptr);
    frames_.CancelAll(this);
    StopSteps();
}

// May be called while the screen is already shown: the handlers are then left as they are, but the
// panels are reset and the delayed start is queued anew.
void ScreenLobby::Open(bool isFast) {
    Set(openedFast, isFast);
    if (!screen.shown) {
        Show(screen, true);
        OnEnable();
    }
    // Entries stay hidden until PrintLobby fills them from a received list.
    for (LobbyButton& entry : joinButtons) {
        entry.SetDelegate(
            [this](const std::string& id, const std::string& version) { JoinLobby(id, version); });
        entry.Show(false);
    }
    Set(txtVersion.text, "Текущая версия программы: " + version_);
    Set(txtGameDate.text, std::string());
    for (Panel* p : {&panDirect, &panWait, &panLobby, &panLoad}) Show(*p, false);
    Show(panCreate, true);
    // Must come before ShowLobbyPanel: a start still pending from an earlier Open would otherwise
    // fire as well and open the connection a second time.
    StopSteps();
    ShowLobbyPanel(isFast);
}

void ScreenLobby::Hide() {
    if (!screen.shown) return;
    Show(screen, false);
    OnDisable();
}

// Steps live in two loops: the delayed start in realFrames_, the cancel button's return and the
// clearing of the error text in frames_. Both are emptied together.
void ScreenLobby::StopSteps() {
    frames_.CancelAll(&steps_);
    realFrames_.CancelAll(&steps_);
}

// The start waits real time, however the game clock runs.
void ScreenLobby::ShowLobbyPanel(bool isFast) {
    // Even with a delay of 0 the work goes through the loop under the steps_ key, so hiding the
    // screen before the step falls due also prevents conn_.Open().
    realFrames_.After(&steps_, isFast ? 0 : 1000, [this] {
        Show(panLobby, true);
        ShowCreatePanel();
        conn_.Open();
    });
}

// Acts on every frame while spaceHeld is set, not once per press, so the connection is reset
// repeatedly until it is released.
void ScreenLobby::OnFrame() {
    if (!spaceHeld) return;
    Show(panDirect, true);
    Show(panLobby, false);
    conn_.Reset();
}

void ScreenLobby::Quit() {
    // Keeps a pending start from opening the connection while the game is quitting.
    StopSteps();
    game_.Quit();
}

void ScreenLobby::ShowCreatePanel() {
    Show(panCreate, true);
    Show(panLoad, false);
}

void ScreenLobby::ShowLoadPanel() {
    Show(panLoad, true);
    Show(panCreate, false);
    // The folder is read again each time the panel is shown, so files added or removed since then
    // are reflected.
    LoadListUpdate();
}

// Cancelling is offered at once here, whereas a joining player gets the button only after
// CANCEL_DELAY. The date appears later, when the connection reports the created lobby.
void ScreenLobby::CreateLobbyAsync(bool isRKKA) {
    Set(txtError.text, std::string());
    Show(panWait, true);
    Show(btnCancelLobby, true);
    conn_.CreateLobby(isRKKA, [this](const std::string& created) {
        Set(txtGameDate.text, "Дата создания игры: <color=#2E80BF>" + created + "</color>");
    });
}

void ScreenLobby::JoinLobby(const std::string& lobbyId, const std::string& version) {
    // Versions must match as exact strings; on a mismatch only the dialog opens and no connection
    // is attempted.
    if (version != version_) {
        dialog_.Open("Версия вашей программы <color=red><b>(" + version_ +
                         ")</b></color> не совпадает с версией игрока <color=red><b>(" + version +
                         ")</b></color>.",
                     false, nullptr, nullptr);
        return;
    }
    Show(panWait, true);
    Show(btnCancelLobby, false);
    ShowCancelButton();
    conn_.JoinLobby(lobbyId);
}

void ScreenLobby::CancelWait() {
    log_.Write(kDomain, "Отмена лобби.");
    Show(panWait, false);
    // A running network layer is shut down directly. Otherwise the connection cancels its own
    // waiting first and receives the shutdown as a callback.
    if (net_.IsRunning()) {
        net_.Shutdown();
        return;
    }
    conn_.CancelWait([this] { net_.Shutdown(); });
}

void ScreenLobby::FillEntry(LobbyButton& entry, const LobbyRecord& lobby) {
    // A missing key reads as an empty string, so a record without KEY_IS_CONTINUE counts as a new
    // game.
    auto value = [&lobby](const char* key) {
        const auto found = lobby.data.find(key);
        return found == lobby.data.end() ? std::string() : found->second.value;
    };
    const bool isContinue = value(NetConnection::KEY_IS_CONTINUE) == "1";
    // The entry gets the side opposite to the one in the record: PLAYER_RKKA gives false, any
    // other value true.
    const bool isRKKA = value(NetConnection::KEY_PLAYER) != NetConnection::PLAYER_RKKA;
    entry.Set(lobby.id, lobby.created + kCreatedOffset, lobby.name,
              value(NetConnection::KEY_VERSION), isRKKA, isContinue);
}

void ScreenLobby::PrintLobby(const std::vector<LobbyRecord>& list) {
    // Lobbies beyond the number of entries are dropped without notice.
    for (std::size_t i = 0; i < list.size() && i < joinButtons.size(); ++i) {
        FillEntry(joinButtons[i], list[i]);
        joinButtons[i].ShowHolder(true);
    }
    // These entries may still show lobbies from a longer earlier list.
    for (std::size_t i = list.size(); i < joinButtons.size(); ++i) joinButtons[i].Show(false);
}

// A valid name is fourteen digits of local date and time, one side character and ".db". For
// example, 202403051530450.db gives 5 March 2024, 15:30:45, and isRKKA true because the character
// at index 14 is '0'; any other character there gives false. Everything else yields nullopt.
std::optional<ScreenLobby::SavedGame> ScreenLobby::ParseSavedName(const std::string& fileName) {
    if (fileName.size() != 18 || fileName.compare(15, 3, ".db") != 0) return std::nullopt;
    // Confirms the digits up front, so std::stoi below never meets text it would throw on.
    for (std::size_t i = 0; i < 14; ++i) {
        if (fileName[i] < '0' || fileName[i] > '9') return std::nullopt;
    }
    auto number = [&fileName](std::size_t at, std::size_t n) {
        return std::stoi(fileName.substr(at, n));
    };
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: 202403 becomes 124 and 2.
    tm.tm_year = number(0, 4) - 1900;
    tm.tm_mon = number(4, 2) - 1;
    tm.tm_mday = number(6, 2);
    tm.tm_hour = number(8, 2);
    tm.tm_min = number(10, 2);
    tm.tm_sec = number(12, 2);
    // Lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 59)
        return std::nullopt;
    const std::tm asked = tm;
    const std::time_t t = std::mktime(&tm);
    // mktime normalises impossible dates instead of failing: 31 February 2024 becomes 2 March, and
    // the changed day of the month gives it away. Hence the comparison with the copy taken before
    // the call.
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != asked.tm_mday) return std::nullopt;
    return SavedGame{std::chrono::system_clock::from_time_t(t), fileName[14] == '0'};
}

// Finds relay matches that have a .relay file but no .db of their own, and whose data is in
// second.db. The returned names end in ".db" although no such file existed when checked; they
// serve as list keys that ParseSavedName can read.
std::vector<std::string> ScreenLobby::ClientRelayCopies() const {
    std::vector<std::string> names;
    const std::string copy = folder_.FullPath("second.db");
    // Without a connection watch, a window of 120 seconds is assumed.
    const auto window = conn_.Watch() ? conn_.Watch()->Window() : std::chrono::seconds(120);
    for (const std::string& relay : folder_.List("*.relay")) {
        const std::string stem = std::filesystem::path(relay).stem();
        if (!ParseSavedName(stem + ".db") || folder_.Exists(stem + ".db")) continue;
        const auto place = RelayPlaceFile(folder_, log_).Load(stem);
        if (!place || place->hostConnectionData.empty() || !folder_.Exists("second.db")) continue;
        const auto age = RelayRejoinChoice::NewestAge({folder_.FullPath(relay)});
        // The choice rests on whether the copy already reads as a finished match and on the age of
        // the .relay file against the window.
        if (!RelayRejoinChoice::Wait(true, FinishedMatch::Read(copy).has_value(), age, window))
            continue;
        names.push_back(stem + ".db");
    }
    return names;
}

void ScreenLobby::LoadListUpdate() {
    std::vector<std::string> files = folder_.List("*.db");
    // A client's copy of a relay match it can still go back into is listed by the match's name.
    const std::vector<std::string> copies = ClientRelayCopies();
    files.insert(files.end(), copies.begin(), copies.end());
    // Names begin with the year and run down to seconds, so descending text order puts the newest
    // game first.
    std::sort(files.begin(), files.end());
    std::reverse(files.begin(), files.end());
    // Counts accepted games, not files, so skipped names leave no empty rows. Games past the last
    // row are not opened to look for a result.
    std::size_t k = 0;
    for (const std::string& name : files) {
        if (name.size() != 18) continue;
        const auto saved = ParseSavedName(name);
        if (!saved) continue;  // eighteen characters but no date: not one of ours
        const bool isCopy = std::find(copies.begin(), copies.end(), name) != copies.end();
        // A copy is named after the host's side, so this player has the other one: a name with '0'
        // is captioned as playing for the Wehrmacht. Only the caption is flipped; the row still
        // receives the flag from the name.
        const bool playsRKKA = isCopy ? !saved->isRKKA : saved->isRKKA;
        // A finished match is listed with its result, to be watched again.
        const std::optional<FinishedMatch> finished =
            k < loadButtons.size() && !isCopy ? FinishedMatch::Read(folder_.FullPath(name))
                                              : std::nullopt;
        if (k < deleteButtons.size()) {
            // Captured by value, because the handler runs long after this loop has ended.
            deleteButtons[k].onClick = [this, name, date = saved->date, k,
                                        isOver = finished.has_value()] {
                DeleteFile(name, date, k, isOver);
            };
        }
        if (k < loadButtons.size()) {
            loadButtons[k].Set(saved->date, saved->isRKKA,
                               finished ? HistoryCaption(saved->date, *finished)
                                        : DateText(saved->date) + "\t\t" +
                                              (playsRKKA ? "играть за РККА" : "играть за вермахт"));
            if (finished) {
                // A finished match leads to onWatch with the full path and never to the
                // connection; with no onWatch set, the click does nothing.
                loadButtons[k].SetDelegate([this, path = folder_.FullPath(name)](Time, bool) {
                    if (onWatch) onWatch(path);
                });
            } else {
                loadButtons[k].SetDelegate(
                    [this](Time date, bool isRKKA) { CreateLoadingLobby(date, isRKKA); });
            }
            loadButtons[k].ShowHolder(true);
        }
        ++k;
    }
    for (std::size_t i = k; i < loadButtons.size(); ++i) loadButtons[i].ShowHolder(false);
}

std::string ScreenLobby::HistoryCaption(Time date, const FinishedMatch& m) {
    return DateText(date) + "\tпротивник: " + m.opponent +
           (m.isRKKA ? ", вы за РККА" : ", вы за вермахт") + "\tРККА " +
           std::to_string(m.totalRKKA) + " : " + std::to_string(m.totalGermany) + " вермахт, " +
           (m.isShortGame ? "короткая партия" : "полная партия");
}

// Nothing is deleted until the dialog runs the callback given to it. If a deletion throws, the
// error is logged and the row stays visible.
void ScreenLobby::DeleteFile(const std::string& fileName, Time date, std::size_t row,
                             bool isFinished) {
    dialog_.Open(
        std::string(isFinished ? "Удалить сыгранную партию от <color=red><b>"
                               : "Удалить сохранённую игру от <color=red><b>") +
            DateText(date) + "</b></color> ?",
        true,
        [this, fileName, row] {
            log_.Write(kDomain, "Удаляется файл " + game_.DBPath + fileName + ".");
            try {
                folder_.Delete(fileName);
                // The key and the relay place that let this device back into the match go
                // with it.
                const std::string stem = std::filesystem::path(fileName).stem();
                for (const std::string& beside :
                     {ResumeKeyFile::Name(stem), RelayPlaceFile::Name(stem)}) {
                    // The companion files are optional, so each is looked for before deletion.
                    if (folder_.Exists(beside)) folder_.Delete(beside);
                }
            } catch (const std::exception& e) {
                log_.Error(kDomain, e.what());
                return;
            }
            // The row is only hidden and the others keep their places, so the row numbers held by
            // their delete handlers remain right.
            if (row < loadButtons.size()) loadButtons[row].ShowHolder(false);
        },
        nullptr);
}

void ScreenLobby::CreateLoadingLobby(Time date, bool isRKKA) {
    Set(txtError.text, std::string());
    Show(panWait, true);
    Show(btnCancelLobby, true);
    conn_.ContinueSaved(date, isRKKA);
    // The date is known from the file name, so unlike in CreateLobbyAsync no callback is needed to
    // show it.
    Set(txtGameDate.text, "Дата создания игры: <color=#2E80BF>" + DateText(date) + "</color>");
}

void ScreenLobby::OnClientJoin() {
    Show(btnCancelLobby, false);
    ShowCancelButton();
}

void ScreenLobby::ShowCancelButton() {
    // Queued under the steps_ key, so reopening or hiding the screen drops it. The constant is
    // multiplied by 1000 to give the loop milliseconds.
    frames_.After(&steps_, CANCEL_DELAY * 1000.0, [this] { Show(btnCancelLobby, true); });
}

// An error also ends the waiting state, which brings the player back from the wait panel.
void ScreenLobby::PrintError(const std::string& text) {
    log_.Write(kDomain, text);
    Show(panWait, false);
    PrintQuick(text);
}

void ScreenLobby::PrintQuick(const std::string& text) {
    Set(txtError.text, text);
    Set(txtError.shown, true);
    // An earlier clearing still falls due and clears a later text too.
    frames_.After(&steps_, TEXT_DURATION * 1000.0, [this] { Set(txtError.text, std::string()); });
}

}  // namespace talver
