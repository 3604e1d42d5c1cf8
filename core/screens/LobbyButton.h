#pragma once
// One entry of the lobby screen's lists: an open lobby to join or a saved game to continue. It
// remembers what it stands for and calls the screen back with it when its button is tapped.
// Its revision moves with every change of what it shows.

#include <chrono>
#include <functional>
#include <string>

#include "core/ui/Revisioned.h"
#include "core/ui/Widgets.h"

namespace talver {

class LobbyButton : public Revisioned {
  public:
    using Time = std::chrono::system_clock::time_point;
    using JoinHandler = std::function<void(const std::string& lobbyId, const std::string& version)>;
    using LoadHandler = std::function<void(Time date, bool isRKKA)>;

    static constexpr const char* IMG_RKKA = "side_rkka";
    static constexpr const char* IMG_GERMANY = "side_germany";

    Widget entry;   // the entry itself
    Widget holder;  // the element that holds it: a list slot, or a saved game's row
    Label caption;
    Image image;
    Button button;

    std::string id = "0";       // lobby id; "0" for a saved game
    std::string version = "0";  // the lobby's host's program version; "0" for a saved game
    bool isRKKA = false;        // saved game: its host played the Red Army
    Time dataTime{};            // the lobby's creation time (shifted) or the saved game's date

    // The button calls `onTap` with the entry's id and version; an earlier handler is replaced.
    void SetDelegate(JoinHandler onTap);
    // The button calls `onTap` with the entry's date and side.
    void SetDelegate(LoadHandler onTap);
    // A lobby-list entry; `created` is printed as given.
    void Set(const std::string& lobbyId, Time created, const std::string& name,
             const std::string& hostVersion, bool isRKKA, bool isContinue);
    // A saved-game entry.
    void Set(Time date, bool isRKKA, const std::string& text);
    void Show(bool on);
    void ShowHolder(bool on);

  private:
    using Revisioned::Set;
    void SetImage(bool rkka);
};

}  // namespace talver
