#pragma once
// A picture of a piece in the battle report, its counter drawn as on the map. Double: the piece
// before, an arrow and the piece after, with the cross over it when it was destroyed and the
// escape mark when it retreated; single (a cell of the attackers' grid, a chip of the main
// screen's aviation and replacement panels): the piece alone.

#include <QtQml/qqmlregistration.h>

#include <QQuickPaintedItem>

namespace talver {

class ReportPieceItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int token READ Token WRITE SetToken NOTIFY changed)
    Q_PROPERTY(bool single READ Single WRITE SetSingle NOTIFY changed)
    Q_PROPERTY(bool leftHalf READ LeftHalf WRITE SetLeftHalf NOTIFY changed)
    Q_PROPERTY(bool rightHalf READ RightHalf WRITE SetRightHalf NOTIFY changed)
    Q_PROPERTY(bool crossed READ Cross WRITE SetCross NOTIFY changed)
    Q_PROPERTY(bool escaped READ Escape WRITE SetEscape NOTIFY changed)

  public:
    explicit ReportPieceItem(QQuickItem* parent = nullptr);

    int Token() const { return token_; }
    bool Single() const { return single_; }
    bool LeftHalf() const { return leftHalf_; }
    bool RightHalf() const { return rightHalf_; }
    bool Cross() const { return cross_; }
    bool Escape() const { return escape_; }
    void SetToken(int value) { Change(token_, value); }
    void SetSingle(bool value) { Change(single_, value); }
    void SetLeftHalf(bool value) { Change(leftHalf_, value); }
    void SetRightHalf(bool value) { Change(rightHalf_, value); }
    void SetCross(bool value) { Change(cross_, value); }
    void SetEscape(bool value) { Change(escape_, value); }

    // A double picture is this many times as wide as it is high.
    static constexpr qreal DOUBLE_ASPECT = 2.7;

    void paint(QPainter* painter) override;

  signals:
    void changed();

  private:
    // One counter filling the square `box`, with its marks.
    void PaintCounter(QPainter& p, const QRectF& box, bool half, bool cross, bool escape) const;
    template <class T>
    void Change(T& field, T value) {
        if (field == value) return;
        field = value;
        emit changed();
        update();
    }

    int token_ = 0;
    bool single_ = false, leftHalf_ = false, rightHalf_ = false, cross_ = false, escape_ = false;
};

}  // namespace talver
