/*
 * Builds the map screen's chips and cells, copies what the rules report into the widgets and turns
 * button presses into orders or calls on Game. The constructor makes the parts that last as long
 * as the screen, while CreatePieces builds the pictures from the current tokens. Open and Hide
 * switch between two states: OnEnable connects the buttons and starts the clock, and OnDisable
 * undoes both. The Show, Fill and Set operations only write widget state, so the rules may call
 * them again with the same values.
 */
#include "core/screens/ScreenMain.h"

#include <cstdio>

#include "core/game/Exchange.h"
#include "core/game/Game.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"
#include "core/platform/FrameLoop.h"
#include "core/platform/Version.h"

namespace talver {

ScreenMain::ScreenMain(Game& game) : game_(game) {
    // The acting player's view is mirrored on the other device; while both replace, nobody's is.
    map.shouldSendScroll = [&game] {
        if (game.Phase == Phases::Regen && game.ActiveSide == Side::None) return false;
        return game.ActiveSide == game.Player_OnPC();
    };
    map.sendScroll = [&game](Vector2 position, Vector2 pivot, float zoom) {
        game.Exchange.Issue(ScrollMapOrder{position, pivot, zoom});
    };
    // Handed to the aviation chips so they can switch the tap targets of the pieces. It walks the
    // map at call time, so it also reaches pieces created after this constructor.
    auto setTapTargets = [this](bool isOn) {
        for (auto& [id, piece] : pieces) piece->SetBoxCollider(isOn);
    };
    for (int i = 0; i < AVIA_CHIPS; ++i)
        drags.push_back(std::make_unique<Drag>(game, setTapTargets));
    // A cell's position in the vector is its hex index, which Redraw relies on.
    cells.reserve(Game::HEX_MAX);
    for (int i = 0; i < Game::HEX_MAX; ++i) cells.emplace_back(i);
    for (int i = 0; i < REGEN_CHIPS; ++i) {
        regenButtons.push_back(std::make_unique<RegenButton>(
            [&game](int id, int star, int hex) { game.AfterClickRegenButton(id, star, hex); }));
    }
}

ScreenMain::~ScreenMain() {
    // The clock step captures this screen, so it must not outlive it.
    game_.Platform().Frames.CancelAll(this);
}

TokenPicture* ScreenMain::Piece(int id) {
    auto it = pieces.find(id);
    return it == pieces.end() ? nullptr : it->second.get();
}

const TokenPicture* ScreenMain::Piece(int id) const {
    auto it = pieces.find(id);
    return it == pieces.end() ? nullptr : it->second.get();
}

void ScreenMain::RemovePieces() {
    pieces.clear();
}

void ScreenMain::CreatePieces() {
    // Clearing first drops pictures whose id is no longer among the tokens. Each picture keeps a
    // reference to its token, so the pictures must be built again whenever the token objects are
    // replaced.
    pieces.clear();
    for (auto& [id, token] : game_.Tokens) {
        pieces[id] = std::make_unique<TokenPicture>(game_, *token, game_.Platform().Frames,
                                                    [this](Vector3 at) { SetOrientir(at); });
    }
}

bool ScreenMain::AnyPieceWalks() const {
    for (const auto& [id, piece] : pieces) {
        if (piece->IsMoving()) return true;
    }
    return false;
}

void ScreenMain::Redraw() {
    for (auto& [id, piece] : pieces) piece->Redraw();
    for (int i = 0; i < Game::HEX_MAX; ++i) {
        // An index without a hex is skipped, and its cell keeps what it showed before.
        if (const Hex* cell = game_.Hexes[i]) cells[i].Show(cell->shownState);
    }
}

void ScreenMain::Open() {
    // Opening a screen that is already shown must not run OnEnable again, which would set the
    // match clock back to zero. The map restarts in either case.
    if (!screen.shown) {
        Set(screen.shown, true);
        OnEnable();
    }
    map.Restart();
}

void ScreenMain::Hide() {
    if (!screen.shown) return;
    Set(screen.shown, false);
    OnDisable();
}

void ScreenMain::OnEnable() {
    Game& g = game_;
    btnPass.onClick = [&g] { g.Exchange.Issue(ChangeStepOrder{}); };
    btnReady.onClick = [&g] { g.Exchange.Issue(ChangeControlToAggressorOrder{}); };
    btnGo.onClick = [&g] { g.PrepareBattle(); };
    btnRegen.onClick = [&g] { g.OnClickRegenDone(); };
    btnResetAvia.onClick = [&g] { g.Exchange.Issue(ResetAviaOrder{g.ActiveSide}); };
    btnQuit.onClick = [this, &g] {
        if (!askBeforeQuit) return g.Quit();
        g.View->OpenDialog(QUIT_QUESTION, true, [&g] { g.Quit(); }, {});
    };
    flagUSSR.onClick = [&g] { g.SendSMTPAsync(); };
    flagReich.onClick = [&g] { g.SendSMTPAsync(); };
    Set(btnQuit.shown, true);
    Set(btnResetAvia.shown, false);

    Set(flagUSSR.shown, g.IsRKKA_OnPC);
    Set(panStatRKKA.shown, g.IsRKKA_OnPC);
    Set(flagReich.shown, !g.IsRKKA_OnPC);
    Set(panStatGermany.shown, !g.IsRKKA_OnPC);

    for (Widget* w :
         std::initializer_list<Widget*>{&btnReady, &btnGo, &btnRegen, &panAvia, &panRegen}) {
        Set(w->shown, false);
    }

    seconds_ = 0;
    // Dropping the earlier step keeps a repeated OnEnable from leaving two clocks that would both
    // count into seconds_.
    game_.Platform().Frames.CancelAll(this);
    game_.Platform().Frames.Every(this, 1000, [this] {
        ++seconds_;
        char text[32];
        // 3725 seconds give 3725 / 3600 = 1, 125 / 60 = 2 and 3725 % 60 = 5, shown as 01:02:05.
        // Hours do not wrap at 24; they simply take more digits.
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds_ / 3600, seconds_ % 3600 / 60,
                      seconds_ % 60);
        // Measures how far this text change moved the revision, so that RevisionBesideClock can
        // subtract exactly the clock's share.
        const uint64_t before = Revision();
        Set(txtTime.text, std::string(text));
        clockChanges_ += Revision() - before;
    });
}

void ScreenMain::OnDisable() {
    game_.Platform().Frames.CancelAll(this);
    for (Button* b :
         {&btnPass, &btnReady, &btnGo, &btnRegen, &btnResetAvia, &btnQuit, &flagUSSR, &flagReich}) {
        b->onClick = nullptr;
    }
    // The replacement chips are hidden one by one, because hiding the screen's own widget leaves
    // their state as it was.
    for (auto& chip : regenButtons) chip->Show(false);
}

void ScreenMain::ShowTurn(int turn) {
    Set(txtTitle.text,
        std::string("Операция «Тальвер» v.") + ProgramVersion() + "\nход " + std::to_string(turn));
}

void ScreenMain::ShowSecondName(const std::string& name) {
    Set(txtSecondName.text, "Противник:\n" + name);
}

void ScreenMain::ShowScore(int scoreRKKA, int scoreRKKAHex, int scoreGermany, int scoreGermanyHex) {
    // Only the panel of this device's side is filled. The values must stay in the order of
    // ScoreLabels: for the Red Army, 12, 3, 9, 2 puts 12 in txtRKKA_RKKAStar and 2 in
    // txtRKKA_GermanyStarHex.
    const std::array<Label*, 4> labels = ScoreLabels(game_.IsRKKA_OnPC);
    const int values[4] = {scoreRKKA, scoreRKKAHex, scoreGermany, scoreGermanyHex};
    for (int i = 0; i < 4; ++i) Set(labels[i]->text, std::to_string(values[i]));
}

std::array<Label*, 4> ScreenMain::ScoreLabels(bool rkka) {
    if (rkka) {
        return {&txtRKKA_RKKAStar, &txtRKKA_RKKAStarHex, &txtRKKA_GermanyStar,
                &txtRKKA_GermanyStarHex};
    }
    return {&txtGermany_RKKAStar, &txtGermany_RKKAStarHex, &txtGermany_GermanyStar,
            &txtGermany_GermanyStarHex};
}

void ScreenMain::ShowWeather(Weather weather) {
    // The weather value is used directly as a panel index, so the order of panWeather must follow
    // the enum. Value 2 shows panWeather[2] and hides the other three; a value of 4 or more hides
    // all four and is logged.
    const auto index = static_cast<size_t>(weather);
    for (size_t i = 0; i < panWeather.size(); ++i) Set(panWeather[i].shown, i == index);
    if (index < panWeather.size()) {
    } else {
        game_.LogError("Неизвестная погода: " + std::to_string(static_cast<int>(weather)));
    }
}

void ScreenMain::SetInterfaceOnOff(bool isPass, bool isReady, bool isGo, bool isRegen, bool isAvia,
                                   bool isFog, bool isFogSupport, bool isFogRegen, bool isMap) {
    Set(btnPass.shown, isPass);
    Set(btnReady.shown, isReady);
    Set(btnGo.shown, isGo);
    Set(btnRegen.shown, isRegen);
    Set(panAvia.shown, isAvia);
    Set(fog.shown, isFog);
    Set(fogSupport.shown, isFogSupport);
    Set(fogRegen.shown, isFogRegen);
    // The reset acts on the aircraft of the player who places them, on their aviation panel.
    Set(btnResetAvia.shown, isAvia && !isFog && !isFogSupport && !isFogRegen);
    Set(map.horizontal, isMap);
    Set(map.vertical, isMap);
}

void ScreenMain::FillAviaPanel(const std::vector<TokensInfo>& tokens) {
    for (size_t i = 0; i < drags.size(); ++i) {
        Drag& chip = *drags[i];
        // Chips are filled from the front: two tokens set chips 0 and 1 and hide 2 to 5. Entries
        // beyond the last chip are not displayed.
        const bool used = i < tokens.size();
        if (used) chip.Set(tokens[i].Id, tokens[i].Type, tokens[i].State);
        // Has to look at the chip before ShowChip below, while it still tells whether the chip was
        // hidden until now.
        if (used && !chip.chip.shown) chip.OnFirstShown();
        chip.ShowChip(used);
    }
}

void ScreenMain::FillRegenPanel(const std::vector<TokensInfo>& tokens, int hex) {
    for (size_t i = 0; i < regenButtons.size(); ++i) {
        RegenButton& chip = *regenButtons[i];
        const bool used = i < tokens.size();
        // Every used chip gets the same hex, which comes back through AfterClickRegenButton with
        // the chosen piece. An unused chip is hidden without being cleared.
        if (used) chip.Set(tokens[i].Id, tokens[i].Star, hex);
        chip.Show(used);
    }
}

void ScreenMain::ShowRegenPanelOnOff(bool isOn) {
    Set(panRegen.shown, isOn);
}

void ScreenMain::ScrollMap(Vector2 position, Vector2 pivot, float scale) {
    // Takes the same three values that sendScroll puts into a ScrollMapOrder.
    map.ApplyRemote(position, pivot, scale);
}

}  // namespace talver
