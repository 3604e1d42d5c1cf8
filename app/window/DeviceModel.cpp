/*
 * Copies a device's state into the Qt values that QML binds to, and hands QML's input back to the
 * device. Sync is the centre: the name, lobby, head-up display and dialog readers run only when a
 * stored revision differs, and each stores the new one, rebuilds its map and emits its signal.
 * Screen, clock, music, odds and connection have no stored revision, so their readers compare the
 * fresh value with the last one. forced_ overrides the revision checks for one pass; SetDevice
 * sets it, as do inputs that need a fresh reading.
 */
#include "app/window/DeviceModel.h"

#include <algorithm>

#include "app/window/LobbyView.h"
#include "app/window/Markup.h"
#include "app/window/OddsView.h"
#include "app/window/TurnStatus.h"
#include "core/device/Device.h"
#include "core/device/PlayerInput.h"

namespace talver {

namespace {

// QString::fromStdString decodes UTF-8, so the view models' text has to be UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QVariantMap ButtonMap(const Button& b) {
    return {{"shown", b.shown}, {"enabled", b.enabled}};
}

// The sum of the chips' revisions: it moves whenever one of them changes.
uint64_t ChipRevisions(const ScreenMain& s) {
    // One number covers both kinds of chip, so ReadHud can keep it together with the screen's own
    // revision in hudRev_.
    uint64_t sum = 0;
    for (const auto& d : s.drags) sum += d->Revision();
    for (const auto& r : s.regenButtons) sum += r->Revision();
    return sum;
}

// Where across the map view the first piece the dialog names stands, from 0 (left edge) to 1
// (right edge); -1 when it names none: the dialog stands on the other half.
double NamedPieceX(const Device& d) {
    const auto& named = d.dialog.pieces;
    const TokenPicture* piece = named.empty() ? nullptr : d.screenMain.Piece(named.front());
    const auto& map = d.screenMain.map;
    // A piece that is not active, or a view that has no width yet, counts as no piece; the check
    // also keeps the division below from dividing by zero.
    if (!piece || !piece->active || map.viewportSize.x <= 0) return -1;
    // The view's origin is its centre, hence the half added: in a view 800 wide, x = 200 gives
    // 0.25 + 0.5 = 0.75. The clamp holds a piece scrolled out of sight at the nearer edge.
    const float x = map.MapToView(ToVector2(piece->position)).x / map.viewportSize.x + 0.5f;
    return std::clamp(static_cast<double>(x), 0.0, 1.0);
}

// The same down the view, from 0 (top edge) to 1 (bottom edge); 0.5 when it names none.
double NamedPieceY(const Device& d) {
    const auto& named = d.dialog.pieces;
    const TokenPicture* piece = named.empty() ? nullptr : d.screenMain.Piece(named.front());
    const auto& map = d.screenMain.map;
    if (!piece || !piece->active || map.viewportSize.y <= 0) return 0.5;
    // The view's y grows upwards while the result grows downwards, hence the subtraction: y = 150
    // in a view 600 high gives 0.5 - 0.25 = 0.25.
    const float y = 0.5f - map.MapToView(ToVector2(piece->position)).y / map.viewportSize.y;
    return std::clamp(static_cast<double>(y), 0.0, 1.0);
}

}  // namespace

QString DeviceModel::ClockText(int seconds) {
    // Whole minutes, rounded down; negative seconds count as 0.
    const int minutes = std::max(0, seconds) / 60;
    if (minutes < 60) return QString("%1 мин").arg(minutes);
    // The minutes are padded to two digits: 3900 seconds are 65 minutes, shown as 1 hour 05.
    return QString("%1 ч %2 мин").arg(minutes / 60).arg(minutes % 60, 2, 10, QChar('0'));
}

void DeviceModel::SetDevice(Device* device) {
    device_ = device;
    // A player at the window is asked before the match is left.
    if (device_) device_->screenMain.askBeforeQuit = true;
    // Another device shown: its present turn is no news to cue.
    mine_ = device_ && TurnStatus::Of(*device_).mine;
    // Both flags must hold the new device's state before Sync runs, because ReadHud counts a cue
    // when it finds either of them false on the player's move.
    mainShown_ = device_ && device_->screenMain.screen.shown;
    forced_ = true;
    Sync();
}

void DeviceModel::Sync() {
    if (!device_) {
        emit synced();
        return;
    }
    Device& d = *device_;
    ReadScreen();
    if (forced_ || d.screenName.Revision() != nameRev_) ReadName();
    if (forced_ || LobbyView::Revision(d) != lobbyRev_) ReadLobby();
    // The clock is left out of this revision, so its ticking alone does not rebuild the largest
    // map. The turn status has its own key, and a change of that alone is enough to read again.
    if (forced_ || d.screenMain.RevisionBesideClock() + ChipRevisions(d.screenMain) != hudRev_ ||
        TurnStatus::Key(d) != statusKey_)
        ReadHud();
    if (forced_ || d.dialog.Revision() != dialogRev_) ReadDialog();
    if (forced_ || d.finalDialog.Revision() != finalRev_) ReadFinal();
    ReadClock();
    ReadMusic();
    ReadOdds();
    ReadConnection();
    // Cleared only after the last reader, since ReadOdds and ReadConnection test it too. Without a
    // device the early return leaves it set, so the first Sync with one reads everything.
    forced_ = false;
    emit synced();
}

void DeviceModel::ReadConnection() {
    const ConnectionWatch* watch = device_->netConnection.Watch();
    // A lost link counts only while the main screen is shown; elsewhere the map says it is not
    // lost and carries no text.
    const bool lost = watch && watch->Lost() && device_->screenMain.screen.shown;
    const QVariantMap now{{"lost", lost},
                          {"text", lost ? Q(watch->Text()) : QString()},
                          {"giveUp", Q(ConnectionWatch::GIVE_UP_TEXT)},
                          {"notice", watch ? Q(watch->Notice()) : QString()}};
    if (!forced_ && now == connection_) return;
    connection_ = now;
    emit connectionChanged();
}

void DeviceModel::ReadScreen() {
    const Device& d = *device_;
    // The first match wins: the main screen goes before the lobby and the lobby before the name
    // screen. With none shown the name is empty.
    const QString now = d.screenMain.screen.shown   ? "main"
                        : d.lobby.screen.shown      ? "lobby"
                        : d.screenName.screen.shown ? "name"
                                                    : "";
    if (now == screen_) return;
    screen_ = now;
    emit screenChanged();
}

void DeviceModel::ReadName() {
    const ScreenName& s = device_->screenName;
    nameRev_ = s.Revision();
    name_ = {{"text", Q(s.inputField.text)},
             {"nextEnabled", s.btnNext.enabled},
             {"version", Q(s.txtVersion.text)}};
    emit nameScreenChanged();
}

void DeviceModel::ReadLobby() {
    lobbyRev_ = LobbyView::Revision(*device_);
    lobby_ = LobbyView::Read(*device_);
    emit lobbyChanged();
}

void DeviceModel::ReadHud() {
    const ScreenMain& s = device_->screenMain;
    // The same sum that Sync compares; the two expressions must stay alike, or the map would be
    // rebuilt at every Sync.
    hudRev_ = s.RevisionBesideClock() + ChipRevisions(s);
    QVariantMap buttons;
    for (const auto& [name, b] : {std::pair{"btnPass", &s.btnPass},
                                  {"btnReady", &s.btnReady},
                                  {"btnGo", &s.btnGo},
                                  {"btnRegen", &s.btnRegen},
                                  {"btnResetAvia", &s.btnResetAvia},
                                  {"btnQuit", &s.btnQuit}})
        buttons[name] = ButtonMap(*b);
    // Index 0 holds the scores fetched with true and goes out as scoreRkka, index 1 those fetched
    // with false as scoreGermany. The const_cast is there only to call ScoreLabels; the labels are
    // just read.
    QVariantList scores[2];
    for (int side = 0; side < 2; ++side) {
        for (const Label* l : const_cast<ScreenMain&>(s).ScoreLabels(side == 0))
            scores[side].push_back(Q(l->text));
    }
    // Stays -1 when no weather panel is shown; if several were, the highest index would win.
    int weather = -1;
    for (int i = 0; i < 4; ++i) {
        if (s.panWeather[i].shown) weather = i;
    }
    QVariantList avia, regen;
    for (const auto& d : s.drags) {
        // The chip's picture names a reduced aircraft with a trailing "h".
        const bool half = !d->img.sprite.empty() && d->img.sprite.back() == 'h';
        if (d->chip.shown && d->inPanel)
            avia.push_back(
                QVariantMap{{"id", d->Id}, {"type", static_cast<int>(d->Type)}, {"half", half}});
    }
    // The index sent is the place in the whole list, hidden chips included: with the first hidden,
    // the second still goes out as 1. tapRegenChip takes an index back from QML.
    for (std::size_t i = 0; i < s.regenButtons.size(); ++i) {
        const RegenButton& r = *s.regenButtons[i];
        if (r.chip.shown)
            regen.push_back(QVariantMap{{"index", int(i)}, {"id", r.id}, {"star", r.star}});
    }
    statusKey_ = TurnStatus::Key(*device_);
    const TurnStatus status = TurnStatus::Of(*device_);
    // The move comes to this player, or the match opens on their move: the screen cues it once.
    if (status.mine && s.screen.shown && (!mine_ || !mainShown_)) ++cues_;
    // Updated only after the comparison above, so a rebuild during the same move adds no second
    // cue. cues_ is a running count, which lets QML notice each new cue by a changed number.
    mine_ = status.mine;
    mainShown_ = s.screen.shown;
    hud_ = {{"title", MarkupToHtml(s.txtTitle.text)},
            {"turn", device_->game.Turn},
            {"status", status.text},
            {"mine", status.mine},
            {"hints", status.hints},
            {"cue", cues_},
            {"opponent", Q(s.txtSecondName.text)},
            {"statRkka", s.panStatRKKA.shown},
            {"statGermany", s.panStatGermany.shown},
            {"scoreRkka", scores[0]},
            {"scoreGermany", scores[1]},
            {"weather", weather},
            {"flagUSSR", s.flagUSSR.shown},
            {"flagReich", s.flagReich.shown},
            {"buttons", buttons},
            {"fog", s.fog.shown},
            {"fogSupport", s.fogSupport.shown},
            {"fogRegen", s.fogRegen.shown},
            {"panAvia", s.panAvia.shown},
            {"panRegen", s.panRegen.shown},
            {"avia", avia},
            {"regen", regen}};
    emit hudChanged();
}

void DeviceModel::ReadDialog() {
    const WindowDialog& w = device_->dialog;
    dialogRev_ = w.Revision();
    dialog_ = {{"shown", w.window.shown},
               {"opacity", w.opacity},
               {"text", MarkupToHtml(w.outputText.text)},
               {"hasNo", w.btnNo.shown},
               {"rkka", w.generalRKKA.shown},
               {"pieceX", NamedPieceX(*device_)},
               {"pieceY", NamedPieceY(*device_)}};
    emit dialogChanged();
}

void DeviceModel::ReadFinal() {
    const WindowFinalDialog& w = device_->finalDialog;
    finalRev_ = w.Revision();
    final_ = {{"shown", w.window.shown},
              {"opacity", w.opacity},
              {"text", MarkupToHtml(w.outputText.text)},
              {"input", Q(w.inputField.text)},
              {"enabled", w.btn.enabled},
              {"rkka", w.generalRKKA.shown}};
    emit finalDialogChanged();
}

void DeviceModel::ReadClock() {
    // Compared as text, so the signal goes out when the shown minute changes: 60 to 119 seconds
    // give the same string.
    const QString now = ClockText(device_->screenMain.ElapsedSeconds());
    if (now == clock_) return;
    clock_ = now;
    emit clockChanged();
}

void DeviceModel::ReadMusic() {
    const MusicButton& m = device_->music;
    const QVariantMap now = {{"shown", m.button.shown},
                             {"cross", m.cross.shown},
                             {"waves", m.waveL.shown   ? 3
                                       : m.waveM.shown ? 2
                                       : m.waveS.shown ? 1
                                                       : 0}};
    if (now == music_) return;
    music_ = now;
    emit musicChanged();
}

void DeviceModel::ReadOdds() {
    // A few reads of the file: taken every few frames while a battle is prepared.
    constexpr int kEvery = 6;
    const Phases phase = device_->game.Phase;
    const bool prepares = device_->game.Data &&
                          (phase == Phases::PrepareAggressor || phase == Phases::PrepareDefender);
    // The counter advances only on unforced passes during preparation: after a reading, five calls
    // return here and the sixth reads. Outside preparation the code goes on, so the odds are
    // hidden at once.
    if (!forced_ && prepares && ++oddsFrames_ < kEvery) return;
    oddsFrames_ = 0;
    const QVariantMap now = prepares ? OddsView::Read(*device_) : QVariantMap{{"shown", false}};
    if (now == odds_) return;
    odds_ = now;
    emit oddsChanged();
}

void DeviceModel::setName(const QString& text) {
    if (!device_) return;
    device_->screenName.inputField.SetText(text.toStdString());
    // The next Sync reads the name back from the device, so QML gets the text the field actually
    // holds.
    forced_ = true;
}

void DeviceModel::nameNext() {
    if (device_) device_->screenName.btnNext.Press();
}

void DeviceModel::directStart(bool host, bool rkka) {
    if (!device_) return;
    if (host) {
        device_->netConnection.DirectStartHost(rkka);
    } else {
        device_->netConnection.DirectStartClient(rkka);
    }
}

bool DeviceModel::Note(bool reached) {
    // Counts an input even when it reached nothing, so Inputs() tells how many were tried and
    // LastInputReached() how the latest ended.
    ++inputs_;
    lastReached_ = reached;
    return reached;
}

bool DeviceModel::press(const QString& button) {
    // Without a device the && stops before the dereference and the press is noted as not reached.
    return Note(device_ && PlayerInput::Press(*device_, button.toStdString()));
}

bool DeviceModel::answer(bool yes) {
    return Note(device_ && PlayerInput::Answer(*device_, yes));
}

void DeviceModel::setFinalText(const QString& text) {
    if (device_) device_->finalDialog.inputField.SetText(text.toStdString());
    forced_ = true;
}

void DeviceModel::finalConfirm() {
    // Pressed directly on the view model and not passed through Note, so Inputs() does not count
    // it.
    if (device_) device_->finalDialog.btn.Press();
}

bool DeviceModel::tapRegenChip(int index) {
    return Note(device_ && PlayerInput::TapRegenChip(*device_, index));
}

}  // namespace talver
