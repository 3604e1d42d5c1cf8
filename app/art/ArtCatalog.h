#pragma once
// Every picture of the game drawn by app/art, by name: the generals, the emblems and flags, the
// weather panels, the report's marks, the lobby's side pictures and the icon. QML reaches them
// as "image://art/NAME" (ArtImageProvider); tests and the icon tool render them from here.

#include <QImage>
#include <QPainter>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

namespace talver {

class ArtCatalog {
  public:
    struct Picture {
        std::string name;
        QSize natural;                                        // its size when none is asked
        std::function<void(QPainter&, const QRectF&)> paint;  // fits the picture into the rect
    };

    static const std::vector<Picture>& All();
    // nullptr for a name that is not in the catalogue.
    static const Picture* Find(const std::string& name);
    // The picture on a transparent ground at `size` (its natural size when none is given);
    // a null image for an unknown name or a size outside 1..4096 on either side.
    static QImage Render(const std::string& name, QSize size = {});
};

}  // namespace talver
