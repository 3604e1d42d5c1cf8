#pragma once
// One mark of the map as the help's legend shows it: a hex of the ground with the mark, drawn by
// the map's own painters (TerrainPainter, CounterPainter), so that the legend and the map never
// disagree. The mark is named by `mark` (see MapLegendItem.cpp for the names).

#include <QtQml/qqmlregistration.h>

#include <QQuickPaintedItem>
#include <QString>

namespace talver {

class MapLegendItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(MapLegend)
    Q_PROPERTY(QString mark READ Mark WRITE SetMark NOTIFY markChanged)

  public:
    explicit MapLegendItem(QQuickItem* parent = nullptr);

    QString Mark() const { return mark_; }
    void SetMark(const QString& mark);
    // Whether a mark of that name is known.
    static bool Known(const QString& mark);

    void paint(QPainter* painter) override;

  signals:
    void markChanged();

  private:
    QString mark_;
};

}  // namespace talver
