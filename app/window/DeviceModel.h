#pragma once
// The device's view models as QML sees them: one property per view model, each a map of the
// values that view model shows, with its change signal. Sync() runs once a frame and rebuilds a
// map only when the view model's revision moved since it was last read. Input from QML goes
// through PlayerInput as a script's taps and presses do.

#include <QObject>
#include <QVariantMap>
#include <cstdint>

#include "app/window/InputSink.h"
#include "app/window/LobbyInput.h"

namespace talver {

class Device;

class DeviceModel : public QObject, public InputSink {
    Q_OBJECT
    Q_PROPERTY(QString screen READ Screen NOTIFY screenChanged)
    Q_PROPERTY(QVariantMap nameScreen READ NameScreen NOTIFY nameScreenChanged)
    Q_PROPERTY(QVariantMap lobby READ Lobby NOTIFY lobbyChanged)
    Q_PROPERTY(talver::LobbyInput* lobbyInput READ GetLobbyInput CONSTANT)
    Q_PROPERTY(QVariantMap hud READ Hud NOTIFY hudChanged)
    // The match clock apart from the rest of the head-up display, in whole minutes ("12 мин",
    // "1 ч 05 мин"): the window redraws for it once a minute, not every second.
    Q_PROPERTY(QString clock READ Clock NOTIFY clockChanged)
    Q_PROPERTY(QVariantMap dialog READ Dialog NOTIFY dialogChanged)
    Q_PROPERTY(QVariantMap finalDialog READ FinalDialog NOTIFY finalDialogChanged)
    Q_PROPERTY(QVariantMap music READ Music NOTIFY musicChanged)
    Q_PROPERTY(QVariantMap odds READ Odds NOTIFY oddsChanged)
    Q_PROPERTY(QVariantMap connection READ Connection NOTIFY connectionChanged)

  public:
    explicit DeviceModel(QObject* parent = nullptr) : QObject(parent), lobbyInput_(*this) {}

    // The device shown; nullptr shows nothing. Every property is read afresh.
    void SetDevice(Device* device);
    Device* GetDevice() const override { return device_; }
    // Once a frame: the properties whose view model changed are read again.
    void Sync();
    // Everything is read again at the next Sync (after a change outside the view models).
    void Invalidate() override { forced_ = true; }
    LobbyInput* GetLobbyInput() { return &lobbyInput_; }

    QString Screen() const { return screen_; }
    QVariantMap NameScreen() const { return name_; }
    QVariantMap Lobby() const { return lobby_; }
    QVariantMap Hud() const { return hud_; }
    QString Clock() const { return clock_; }
    // The clock's text after `seconds` of the match.
    static QString ClockText(int seconds);
    QVariantMap Odds() const { return odds_; }
    QVariantMap Dialog() const { return dialog_; }
    QVariantMap FinalDialog() const { return final_; }
    QVariantMap Music() const { return music_; }
    // The link to the other device: lost (the overlay with its text and the give-up button),
    // and the notice of a resumed link.
    QVariantMap Connection() const { return connection_; }

    // The inputs forwarded to PlayerInput so far (buttons, answers, chips, the map's taps and
    // drops, the lobby's buttons and entries) and whether the last one reached something; Note
    // records one and returns it.
    uint64_t Inputs() const { return inputs_; }
    bool LastInputReached() const { return lastReached_; }
    bool Note(bool reached) override;

    Q_INVOKABLE void setName(const QString& text);
    Q_INVOKABLE void nameNext();
    Q_INVOKABLE void directStart(bool host, bool rkka);
    Q_INVOKABLE bool press(const QString& button);
    Q_INVOKABLE bool answer(bool yes);
    Q_INVOKABLE void setFinalText(const QString& text);
    Q_INVOKABLE void finalConfirm();
    Q_INVOKABLE bool tapRegenChip(int index);
    // The piece the player holds a report line about (0 for none): the map scrolls it clear.
    Q_INVOKABLE void peekPiece(int id) { peeked_ = id; }
    int PeekedPiece() const { return peeked_; }

  signals:
    void screenChanged();
    void nameScreenChanged();
    void lobbyChanged();
    void hudChanged();
    void clockChanged();
    void dialogChanged();
    void finalDialogChanged();
    void musicChanged();
    void oddsChanged();
    void connectionChanged();
    // After every Sync: the frame's reading is done (the map reads its own parts then).
    void synced();

  private:
    void ReadScreen();
    void ReadName();
    void ReadLobby();
    void ReadHud();
    void ReadClock();
    void ReadDialog();
    void ReadFinal();
    void ReadMusic();
    void ReadOdds();
    void ReadConnection();

    Device* device_ = nullptr;
    LobbyInput lobbyInput_;
    QString screen_;
    QVariantMap name_, lobby_, hud_, dialog_, final_, music_, connection_;
    QString clock_;
    uint64_t nameRev_ = 0, lobbyRev_ = 0, hudRev_ = 0, dialogRev_ = 0, finalRev_ = 0;
    int statusKey_ = -1;
    bool mine_ = false;       // this device's player could act at the last reading
    bool mainShown_ = false;  // the main screen was shown at the last reading
    int cues_ = 0;            // the times the move came to this device's player
    float dialogOpacity_ = -1, finalOpacity_ = -1;
    bool forced_ = true;  // read everything at the next Sync
    uint64_t inputs_ = 0;
    int peeked_ = 0;
    bool lastReached_ = false;
    QVariantMap odds_;
    int oddsFrames_ = 0;  // frames since the odds were read
};

}  // namespace talver
