/*
 * Ties the device's map view to the screen in both directions. The model's synced signal runs
 * Sync, which sets zooms, size and insets, moves the view for a chosen piece or a finished battle,
 * and asks for a repaint when the revision sum differs from the last one. updatePaintNode then
 * hands the state to the MapNode. Mouse and touch meet in Press, Move and Release, which end in a
 * drag of the view or in a tap; MapToItem serves drawing, and its inverse the hit tests.
 */
#include "app/map/MapItem.h"

#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/map/CounterPainter.h"
#include "app/map/MapLevel.h"
#include "app/map/MapNode.h"
#include "app/window/DeviceModel.h"
#include "core/device/Device.h"
#include "core/device/PlayerInput.h"
#include "core/game/BattleTexts.h"
#include "core/game/Functions.h"
#include "core/game/Token.h"

namespace talver {

namespace {

constexpr qreal kPanThreshold = 12;  // pixels a press travels before it pans instead of taps
constexpr float kWheelPerNotch = 0.1f;

}  // namespace

// The item as the painting thread may reach it: a frame is asked for through the GUI thread's
// event queue, and not at all once the item is gone (its node and the thread may outlive it).
class MapItem::Wake {
  public:
    explicit Wake(MapItem* item) : item_(item) {}
    void Forget() {
        std::lock_guard lock(mutex_);
        item_ = nullptr;
    }
    // The lock is held while the call is posted, so the destructor waits in Forget for a Post
    // under way. The queued connection runs update() in the item's own thread.
    void Post() {
        std::lock_guard lock(mutex_);
        if (item_) QMetaObject::invokeMethod(item_, &QQuickItem::update, Qt::QueuedConnection);
    }

  private:
    std::mutex mutex_;
    MapItem* item_;
};

MapItem::MapItem(QQuickItem* parent) : QQuickItem(parent), wake_(std::make_shared<Wake>(this)) {
    // Without this flag the scene graph does not call updatePaintNode for the item.
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
}

MapItem::~MapItem() {
    // The painting callbacks hold Wake by their own shared_ptr, so it can outlive the item; after
    // this their posts do nothing.
    wake_->Forget();
}

void MapItem::SetModel(DeviceModel* model) {
    if (model_ == model) return;
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) connect(model_, &DeviceModel::synced, this, &MapItem::Sync);
    // Makes the next Sync see a difference and repaint, even if the new model's sum equals the old
    // one's.
    drawn_ = UINT64_MAX;
    emit modelChanged();
}

Device* MapItem::GetDevice() const {
    return model_ ? model_->GetDevice() : nullptr;
}

QSizeF MapItem::MapSize() {
    const qreal w = Functions::HexOffsetX_1 + 15.0 * Functions::HexWidth + Functions::HexOffsetX_1;
    // Between ROW_MAX rows lie ROW_MAX - 1 steps; the offset is added once above and once below.
    const qreal h =
        2.0 * Functions::HexOffsetY + (Functions::ROW_MAX - 1.0) * Functions::HexPartHeight;
    return {w, h};
}

QTransform MapItem::MapToItem() const {
    const Device* d = GetDevice();
    if (!d) return {};
    const auto& c = d->screenMain.map.content;
    const qreal k = c.scale, vw = width(), vh = height();
    // The map's origin is the content's upper left corner with y upward, so points on the map have
    // negative y. With scale 0.5, pivot (0.5, 0.5), local position 0, content 4000 x 3000 and a
    // view of 1000 x 800, dx is -500 and dy is -350; the map point (2000, -1500) then lands at
    // (500, 400), the middle of the view.
    const qreal dx = c.localPosition.x - k * c.pivot.x * c.size.x + vw / 2;
    const qreal dy = vh / 2 - c.localPosition.y - k * (1 - c.pivot.y) * c.size.y;
    return QTransform(k, 0, 0, -k, dx, dy);
}

std::vector<int> MapItem::NamedPieces(const Device& d) {
    return d.dialog.window.shown ? d.dialog.pieces : std::vector<int>{};
}

std::vector<int> MapItem::MarkedPieces(const Device& d) {
    // An open question takes precedence over the report; with neither shown, NamedPieces gives an
    // empty list.
    if (d.dialog.window.shown || !d.result.window.shown) return NamedPieces(d);
    std::vector<int> named;
    for (const std::string& line : d.result.TypedLines()) {
        const std::optional<int> id = BattleTexts::NamedPiece(line);
        // The search keeps the first mention and its order: lines naming 12, 7 and 12 give 12, 7.
        if (id && std::find(named.begin(), named.end(), *id) == named.end()) named.push_back(*id);
    }
    return named;
}

uint64_t MapItem::DrawnRevision() const {
    const Device* d = GetDevice();
    if (!d) return 0;
    const ScreenMain& s = d->screenMain;
    // The sum is compared only for equality with the last one, so unsigned wrapping does no harm.
    // Whatever is painted has to enter it, or Sync will not notice its change; the marked pieces
    // are added because opening a question or report changes the frames on the map.
    uint64_t sum = s.map.Revision() + static_cast<uint64_t>(width()) * 7 +
                   static_cast<uint64_t>(height()) * 13;
    for (const HexPicture& cell : s.cells) sum += cell.Revision();
    for (const auto& [id, piece] : s.pieces) sum += piece->Revision();
    for (const int id : MarkedPieces(*d)) sum += static_cast<uint64_t>(id) * 7919u + 1;
    return sum + static_cast<uint64_t>(s.pieces.size()) * 1000003u;
}

void MapItem::Configure(Device& d, QSizeF viewport) {
    auto& map = d.screenMain.map;
    const QSizeF size = MapSize();
    const Vector2 content{static_cast<float>(size.width()), static_cast<float>(size.height())};
    const Vector2 view{static_cast<float>(viewport.width()), static_cast<float>(viewport.height())};
    if (map.content.size == content && map.viewportSize == view) return;
    const bool first = !(map.content.size == content);
    map.content.size = content;
    map.viewportSize = view;
    // A resized window only changes viewportSize and keeps the player's place; a new map size
    // starts the view afresh.
    if (first) map.Restart();
}

MapItem::Zooms MapItem::ViewZooms() const {
    const QSizeF map = MapSize();
    const qreal freeW = std::max<qreal>(1, width() - insetLeft_ - insetRight_);
    const qreal freeH = std::max<qreal>(1, height() - insetTop_ - insetBottom_);
    // Only the right and top insets count, matching toggleOverview, which centres the map in the
    // part those two leave.
    const float whole = static_cast<float>(
        std::min((width() - insetRight_) / map.width(), (height() - insetTop_) / map.height()));
    static constexpr float kMax = 1.4f;  // the map view's largest zoom
    auto clamp = [whole](qreal z) { return std::clamp(static_cast<float>(z), whole, kMax); };
    // The battle area: five hexes across, five rows high, and room for the counters' marks.
    const qreal battleW = 5 * Functions::HexWidth + 200;
    // Rows interlock, so each row after the first adds only the part height: five rows take four
    // part heights and one full hex.
    const qreal battleH = 4 * Functions::HexPartHeight + Functions::HexHeight + 160;
    return {whole, clamp(freeW / (8.0 * Functions::HexWidth)),
            clamp(std::min(freeW / battleW, freeH / battleH))};
}

void MapItem::ConfigureView(Device& d) const {
    if (width() > 0 && height() > 0) {
        const Zooms z = ViewZooms();
        auto& view = d.screenMain.map;
        // The whole map must stay reachable: a whole of 0.2 lowers the limit to 0.2, while 0.35
        // leaves it at 0.28.
        view.minZoom = std::min(0.28f, z.whole);
        view.initialZoom = z.initial;
        view.attackZoom = z.battle;
    }
    // Comes after the zooms, so that a Restart in here finds them already set.
    Configure(d, size());
    d.screenMain.map.viewInsets = {static_cast<float>(insetLeft_), static_cast<float>(insetRight_),
                                   static_cast<float>(insetTop_), static_cast<float>(insetBottom_)};
}

void MapItem::RevealChosen(Device& d) {
    const std::vector<int> named = NamedPieces(d);
    const Token* selected = d.game.SelectedToken;
    const int peeked = model_ ? model_->PeekedPiece() : 0;
    const int id = !named.empty() ? named.front()
                   : peeked != 0  ? peeked
                   : selected     ? selected->Id
                                  : 0;
    // Acts only on a change, so the player can scroll away from a piece that stays chosen.
    if (id == revealed_) return;
    revealed_ = id;
    // Let go of a report line, the view stays where the peek left it.
    const bool peekEnded = peeking_ && peeked == 0;
    peeking_ = peeked != 0 && id == peeked;
    // revealed_ already holds the piece chosen now, so the following frames do not scroll to it
    // either.
    if (peekEnded) return;
    const TokenPicture* piece = id != 0 ? d.screenMain.Piece(id) : nullptr;
    if (!piece || !piece->active) return;
    auto& view = d.screenMain.map;
    // Half the counter on screen plus 16 pixels: at scale 0.5 that is 105 * 0.5 + 16 = 68.5.
    const float margin = static_cast<float>(CounterPainter::SIZE / 2) * view.content.scale + 16;
    view.Reveal(ToVector2(piece->position), margin);
}

MapItem::SavedView MapItem::Save(const Device& d) {
    const auto& view = d.screenMain.map;
    return {view.content.AnchoredPosition(), view.content.pivot, view.CurrentZoom, true};
}

void MapItem::Restore(Device& d, const SavedView& v) {
    if (!v.valid) return;
    // At once and at its own zoom: eased from another zoom, the scroll bounds of the zooms
    // between would push the view off the place it returns to.
    auto& view = d.screenMain.map;
    view.isCentering = false;
    if (view.ApplyRemote(v.anchored, v.pivot, v.zoom)) view.content.scale = v.zoom;
}

void MapItem::ReturnAfterBattle(Device& d) {
    const Phases phase = d.game.Phase;
    const bool battle = phase == Phases::PrepareDefender || phase == Phases::PrepareAggressor;
    // Another device starts with no saved view. If it is met in the middle of a battle, the
    // invalid beforeBattle_ makes Restore leave the view alone when that battle ends.
    if (&d != tracked_) {
        tracked_ = &d;
        inBattle_ = battle;
        beforeBattle_ = {};
    }
    // Must precede the Save below, which would otherwise overwrite the view to return to.
    if (inBattle_ && !battle) Restore(d, beforeBattle_);
    inBattle_ = battle;
    // The view before the attack's centring began is the one to come back to.
    if (!battle && !d.screenMain.map.isCentering && !overview_) beforeBattle_ = Save(d);
}

void MapItem::SetOverview(bool on) {
    if (on == overview_) return;
    overview_ = on;
    emit overviewChanged();
}

void MapItem::toggleOverview() {
    Device* d = GetDevice();
    if (!d) return;
    if (overview_) {
        Restore(*d, beforeOverview_);
        SetOverview(false);
        return;
    }
    beforeOverview_ = Save(*d);
    // The middle of the map in the middle of the part under the top bar, left of the buttons.
    const Vector2 middle{static_cast<float>(-insetRight_ / 2), static_cast<float>(-insetTop_ / 2)};
    // The y axis points upward here: insets of 120 at the right and 60 at the top put the map's
    // middle 60 pixels left of and 30 below the view's centre.
    d->screenMain.map.ApplyRemote(middle, {0.5f, 0.5f}, ViewZooms().whole);
    SetOverview(true);
}

void MapItem::Sync() {
    Device* d = GetDevice();
    if (!d || width() <= 0 || height() <= 0) return;
    // Size and insets go first, since revealing a piece and restoring a view work on the map view
    // they configure.
    ConfigureView(*d);
    RevealChosen(*d);
    ReturnAfterBattle(*d);
    // Pictures standing in for others are replaced when the painting thread has them.
    const uint64_t now = DrawnRevision();
    if (now == drawn_) return;
    drawn_ = now;
    update();
}

// With the threaded render loop Qt calls this on the render thread while the GUI thread is
// blocked, which is why the device's state is read without a lock. The returned node replaces the
// old one, so a deleted node must be answered with null.
QSGNode* MapItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<MapNode*>(old);
    const Device* d = GetDevice();
    if (!d || !window() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    // The callback copies the shared_ptr instead of capturing this, as the node may outlive the
    // item.
    if (!node) node = new MapNode(*window(), [wake = wake_] { wake->Post(); });
    const auto& view = d->screenMain.map;
    // The scale eases towards CurrentZoom; a gap above 0.001 means it is still on its way.
    const bool zooming = std::fabs(view.content.scale - view.CurrentZoom) > 0.001f;
    RenderBudget budget(budgetMs_, zooming && budgetMs_ >= 0);
    coarse_ =
        !node->Update(d->screenMain, MarkedPieces(*d), MapToItem(), size(), MapSize(), budget);
    return node;
}

Vector2 MapItem::ScreenPoint(QPointF p) const {
    return {static_cast<float>(p.x()), static_cast<float>(height() - p.y())};
}

int MapItem::HexAt(QPointF p) const {
    const QPointF m = MapToItem().inverted().map(p);
    int best = -1;
    // Takes the nearest centre within 0.6 of a width. A regular hex has its corners at about 0.577
    // of its width, so its whole cell is covered, and a point farther off every centre gives -1.
    qreal bestDistance = Functions::HexWidth * 0.6;
    for (int hex = 0; hex < Functions::HEX_MAX; ++hex) {
        const Vector2 c = Functions::HexToPixel(hex);
        const qreal dist = std::hypot(m.x() - c.x, m.y() - c.y);
        if (dist < bestDistance) {
            bestDistance = dist;
            best = hex;
        }
    }
    return best;
}

int MapItem::PieceAt(QPointF p) const {
    const Device* d = GetDevice();
    if (!d) return 0;
    const QPointF m = MapToItem().inverted().map(p);
    // A ground piece before an aircraft drawn over a corner of it.
    for (const bool air : {false, true}) {
        for (const auto& [id, piece] : d->screenMain.pieces) {
            if (!piece->active || !piece->colliderOn || piece->Piece().IsAvia != air) continue;
            if (CounterPainter::Bounds(piece->position).contains(m)) return id;
        }
    }
    return 0;
}

void MapItem::Tap(QPointF p) {
    Device* d = GetDevice();
    if (!d) return;
    bool reached = false;
    if (const int id = PieceAt(p); id != 0) reached = PlayerInput::TapToken(*d, id);
    // A piece that does not take the tap passes it on to the hex beneath.
    if (const int hex = HexAt(p); !reached && hex >= 0) reached = PlayerInput::TapHex(*d, hex);
    // A device comes only from a model, so model_ is set here.
    model_->Note(reached);
}

bool MapItem::dropAvia(int aircraftId, qreal x, qreal y) {
    Device* d = GetDevice();
    const int hex = HexAt(QPointF(x, y));
    // Without a device HexAt still returns a number, from an identity transform, so d is tested as
    // well.
    const bool reached = d && hex >= 0 && PlayerInput::DragAvia(*d, aircraftId, hex);
    if (model_) model_->Note(reached);
    return reached;
}

void MapItem::Press(QPointF p) {
    pressAt_ = p;
    pressed_ = true;
    panning_ = false;
}

void MapItem::Move(QPointF p) {
    Device* d = GetDevice();
    if (!pressed_ || !d) return;
    if (!panning_ && (p - pressAt_).manhattanLength() > kPanThreshold) {
        panning_ = true;
        // The drag starts at the press point, not at the present one, so the travel spent on the
        // threshold is not lost. A move of 7 across and 6 down counts 13 and pans; exactly 12 does
        // not.
        d->screenMain.map.BeginDrag(ScreenPoint(pressAt_));
    }
    if (panning_) d->screenMain.map.Drag(ScreenPoint(p));
}

void MapItem::Release(QPointF p) {
    Device* d = GetDevice();
    if (!pressed_ || !d) return;
    pressed_ = false;
    if (panning_) {
        d->screenMain.map.EndDrag();
    } else if (!pinched_) {
        Tap(p);
    }
}

void MapItem::mousePressEvent(QMouseEvent* event) {
    Press(event->position());
    // Accepting the press is what brings the later moves and the release to this item.
    event->accept();
}

void MapItem::mouseMoveEvent(QMouseEvent* event) {
    Move(event->position());
}

void MapItem::mouseReleaseEvent(QMouseEvent* event) {
    Release(event->position());
}

void MapItem::touchEvent(QTouchEvent* event) {
    Device* d = GetDevice();
    if (!d) return;
    event->accept();
    auto& touches = d->screenMain.map.input.touches;
    // Rebuilt from each event, so a lifted finger drops out of the list at once.
    touches.clear();
    const auto& points = event->points();
    for (const QEventPoint& point : points) {
        if (point.state() != QEventPoint::Released)
            touches.push_back(ScreenPoint(point.position()));
    }
    if (points.size() >= 2) {
        pinched_ = true;
        if (panning_) d->screenMain.map.EndDrag();
        // Ends the one-finger gesture: the finger left after a pinch neither pans nor taps until a
        // new touch begins.
        pressed_ = panning_ = false;
        return;
    }
    if (points.isEmpty()) return;
    const QPointF finger = mapFromScene(points.first().scenePosition());
    if (event->type() == QEvent::TouchBegin) {
        pinched_ = false;
        Press(finger);
    } else if (event->type() == QEvent::TouchUpdate) {
        Move(finger);
    } else {
        Release(finger);
        touches.clear();
    }
}

void MapItem::wheelEvent(QWheelEvent* event) {
    Device* d = GetDevice();
    if (!d) return;
    auto& input = d->screenMain.map.input;
    input.pointer = ScreenPoint(event->position());
    // Added up, so events between two frames all count: a notch is 120 units and gives 0.1, a
    // touchpad step of 30 gives 0.025.
    input.wheel += kWheelPerNotch * static_cast<float>(event->angleDelta().y()) / 120.0f;
    event->accept();
}

}  // namespace talver
