#pragma once
// A picture of ArtCatalog as a QML item: `ArtItem { name: "general-rkka" }` paints the picture
// into the item's size, crisp at any scale, and again when the name or the size changes.
// Nothing is cached outside the item, so the picture goes with the item.

#include <QQuickPaintedItem>
#include <QString>

namespace talver {

class ArtItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString name READ Name WRITE SetName NOTIFY nameChanged)

  public:
    explicit ArtItem(QQuickItem* parent = nullptr);

    QString Name() const { return name_; }
    void SetName(const QString& name);
    void paint(QPainter* painter) override;

    // Makes the type known to QML as Talver.Art 1.0 ArtItem.
    static void Register();

  signals:
    void nameChanged();

  private:
    QString name_;
};

}  // namespace talver
