#pragma once
// The pictures of ArtCatalog for QML: "image://art/NAME" renders NAME at the size the Image asks
// for (its sourceSize), or at its natural size. An unknown name gives an empty image and a
// warning. The screens use ArtItem instead: an Image keeps what a provider gave it in Qt's pixmap
// cache, which outlives the engine at exit (LeakSanitizer reports it), unless `cache: false`.

#include <QQuickImageProvider>

namespace talver {

class ArtImageProvider : public QQuickImageProvider {
  public:
    ArtImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace talver
