#pragma once
// The map of the main screen: the winter ground, the hex grid, roads, fortifications, villages
// and cities, reinforcement sites, the cells' overlays and the pieces, drawn by our own code into
// cached textures of the scene graph (MapNode) for the visible part of the map only, through the
// map view's pan and zoom. Pointer input is turned into the map view's drag and wheel and into
// taps on pieces and cells via PlayerInput. The insets are the strips along the edges that the
// screen's panels cover: the map view lets every hex be scrolled clear of them.

#include <QtQml/qqmlregistration.h>

#include <QPointF>
#include <QQuickItem>
#include <QTransform>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/game/Geometry.h"

namespace talver {

class Device;
class DeviceModel;

class MapItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/window/DeviceModel.h")
    Q_PROPERTY(talver::DeviceModel* model READ Model WRITE SetModel NOTIFY modelChanged)
    Q_PROPERTY(qreal insetTop MEMBER insetTop_ NOTIFY insetsChanged)
    Q_PROPERTY(qreal insetBottom MEMBER insetBottom_ NOTIFY insetsChanged)
    Q_PROPERTY(qreal insetLeft MEMBER insetLeft_ NOTIFY insetsChanged)
    Q_PROPERTY(qreal insetRight MEMBER insetRight_ NOTIFY insetsChanged)
    // The whole front in view (toggleOverview); the screen folds its panels away meanwhile.
    Q_PROPERTY(bool overview READ Overview NOTIFY overviewChanged)

  public:
    explicit MapItem(QQuickItem* parent = nullptr);
    ~MapItem() override;

    DeviceModel* Model() const { return model_; }
    void SetModel(DeviceModel* model);

    // Once a frame: the view size goes to the map view; a repaint when anything drawn changed.
    void Sync();
    // How a frame gets new pictures of the map: negative, every picture at its own level at
    // once, as the screenshots need; else from the painting thread, while pictures of other
    // levels stand in (the value itself is not a time any more: any budget of zero or more).
    void SetRenderBudget(double ms) { budgetMs_ = ms; }
    static constexpr double FRAME_BUDGET_MS = 3;
    // Whether the last frame showed every picture at its own level (none standing in).
    bool Sharp() const { return !coarse_; }
    // The pieces framed on the map: those of the open question, else those the open battle
    // report's typed lines name, in their order, each once.
    static std::vector<int> MarkedPieces(const Device& d);

    bool Overview() const { return overview_; }
    // Shows the whole map in the part of the view the top bar and the buttons leave free, or
    // returns to the view the player had before.
    Q_INVOKABLE void toggleOverview();

    // The zooms of the view for this item's size and insets: the whole map (the least the
    // player may zoom out to), the start (about eight hexes across the free part) and a battle
    // (its area of radius two, the defender and every attacker, in the free part).
    struct Zooms {
        float whole, initial, battle;
    };
    Zooms ViewZooms() const;

    // Drops the aviation chip of that aircraft at a point of this item.
    Q_INVOKABLE bool dropAvia(int aircraftId, qreal x, qreal y);

    // Gives the device's map view the map's size and the view's, and centres it.
    static void Configure(Device& d, QSizeF viewport);
    // The same with this item's size, and its insets as the view's scroll bounds.
    void ConfigureView(Device& d) const;
    // Map size in map units, from the hex layout.
    static QSizeF MapSize();
    // Map point to this item's pixels under the map view's current placement.
    QTransform MapToItem() const;

  signals:
    void modelChanged();
    void insetsChanged();
    void overviewChanged();

  protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // One finger taps and pans as the mouse does; two fingers go to the map view's pinch.
    void touchEvent(QTouchEvent* event) override;

  private:
    // Lets the painting thread ask for a frame while the item lives.
    class Wake;

    Device* GetDevice() const;
    // An item point as the map view's screen point (lower left origin, y upward).
    Vector2 ScreenPoint(QPointF p) const;
    // The hex whose cell lies under an item point; -1 for none.
    int HexAt(QPointF p) const;
    // The piece drawn under an item point; 0 for none.
    int PieceAt(QPointF p) const;
    void Tap(QPointF p);
    void Press(QPointF p);
    void Move(QPointF p);
    void Release(QPointF p);
    uint64_t DrawnRevision() const;
    // A piece newly selected or named by a question is scrolled clear of the controls.
    void RevealChosen(Device& d);
    // The view the player had before a battle is given back when it ends.
    void ReturnAfterBattle(Device& d);
    void SetOverview(bool on);

    // A placement of the device's map view to come back to.
    struct SavedView {
        Vector2 anchored{}, pivot{};
        float zoom = 0;
        bool valid = false;
    };
    static SavedView Save(const Device& d);
    static void Restore(Device& d, const SavedView& v);
    // The pieces the open question is about (none while no dialog is shown).
    static std::vector<int> NamedPieces(const Device& d);

    std::shared_ptr<Wake> wake_;
    DeviceModel* model_ = nullptr;
    uint64_t drawn_ = UINT64_MAX;      // the revision sum last painted
    std::atomic<bool> coarse_{false};  // the last frame showed pictures of another level
    double budgetMs_ = FRAME_BUDGET_MS;
    int revealed_ = 0;                 // the piece last scrolled clear; 0 for none
    bool peeking_ = false;             // revealed_ is the piece of a held report line
    const Device* tracked_ = nullptr;  // the device whose phases ReturnAfterBattle follows
    bool inBattle_ = false;
    SavedView beforeBattle_, beforeOverview_;
    bool overview_ = false;
    qreal insetTop_ = 0, insetBottom_ = 0, insetLeft_ = 0, insetRight_ = 0;
    QPointF pressAt_;
    bool pressed_ = false, panning_ = false;
    bool pinched_ = false;  // two fingers touched since the first went down: no tap
};

}  // namespace talver
