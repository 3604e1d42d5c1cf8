/*
 * Answers QML image requests by finding the picture, completing a half-given size from its
 * proportions and rendering it through ArtCatalog.
 */
#include "app/art/ArtImageProvider.h"

#include <QDebug>

#include "app/art/ArtCatalog.h"

namespace talver {

QImage ArtImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const ArtCatalog::Picture* picture = ArtCatalog::Find(id.toStdString());
    if (!picture) {
        qWarning() << "art: no picture named" << id;
        if (size) *size = {};
        return {};
    }
    // One side asked for: the other follows the picture's proportions.
    QSize want = requestedSize;
    const QSize natural = picture->natural;
    // A 300 x 400 portrait asked for at width 150 gets height 150 * 400 / 300 = 200. With neither
    // side given, want stays empty and the natural size is used.
    if (want.width() > 0 && want.height() <= 0)
        want.setHeight(want.width() * natural.height() / natural.width());
    if (want.height() > 0 && want.width() <= 0)
        want.setWidth(want.height() * natural.width() / natural.height());
    const QImage image = ArtCatalog::Render(picture->name, want.isEmpty() ? natural : want);
    if (size) *size = image.size();
    return image;
}

}  // namespace talver
