#include "app/art/ArtItem.h"

#include <QDebug>
#include <QPainter>
#include <QQmlEngine>

#include "app/art/ArtCatalog.h"

namespace talver {

ArtItem::ArtItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void ArtItem::SetName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    if (!name_.isEmpty() && !ArtCatalog::Find(name_.toStdString()))
        qWarning() << "art: no picture named" << name_;
    emit nameChanged();
    update();
}

void ArtItem::paint(QPainter* painter) {
    const ArtCatalog::Picture* picture = ArtCatalog::Find(name_.toStdString());
    if (!picture || width() <= 0 || height() <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing);
    picture->paint(*painter, QRectF(0, 0, width(), height()));
}

void ArtItem::Register() {
    qmlRegisterType<ArtItem>("Talver.Art", 1, 0, "ArtItem");
}

}  // namespace talver
