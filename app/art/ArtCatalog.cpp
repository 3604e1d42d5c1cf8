/*
 * Maps picture names to paint functions and natural sizes, and renders an entry to an image on
 * request. Lookups go through one table, built on first use, and the paint functions fit their
 * picture into the rectangle they receive. A caller can run an entry's paint function on its own
 * QPainter or ask Render for a finished image.
 */
#include "app/art/ArtCatalog.h"

#include "app/art/EmblemPainter.h"
#include "app/art/IconPicture.h"
#include "app/art/MarkPainter.h"
#include "app/art/PortraitPainter.h"
#include "app/art/WeatherPainter.h"

namespace talver {

namespace {

std::vector<ArtCatalog::Picture> Build() {
    using P = ArtCatalog::Picture;
    // The flag is captured by value because the returned painter outlives this call inside the
    // table.
    const auto side = [](bool rkka) {
        return [rkka](QPainter& p, const QRectF& r) { EmblemPainter::Side(p, r, rkka); };
    };
    const auto weather = [](Weather w) {
        return [w](QPainter& p, const QRectF& r) { WeatherPainter::Paint(p, r, w); };
    };
    // Star has a third, defaulted parameter that a plain function pointer would still demand, so
    // its entry needs a lambda.
    return {
        P{"general-rkka", {300, 400}, PortraitPainter::Rkka},
        P{"general-germany", {300, 400}, PortraitPainter::Germany},
        P{"emblem-rkka",
          {128, 128},
          [](QPainter& p, const QRectF& r) { EmblemPainter::Star(p, r); }},
        P{"emblem-germany", {128, 128}, EmblemPainter::MilitaryCross},
        P{"flag-rkka", {300, 200}, EmblemPainter::FlagRkka},
        P{"flag-germany", {300, 200}, EmblemPainter::FlagGermany},
        // The lobby entries name their pictures "side_rkka" and "side_germany": both spellings.
        P{"side-rkka", {128, 128}, side(true)},
        P{"side-germany", {128, 128}, side(false)},
        P{"side_rkka", {128, 128}, side(true)},
        P{"side_germany", {128, 128}, side(false)},
        P{"weather-cloudy", {256, 128}, weather(Weather::Cloudy)},
        P{"weather-snow", {256, 128}, weather(Weather::Snow)},
        P{"weather-cold", {256, 128}, weather(Weather::Cold)},
        P{"weather-fog", {256, 128}, weather(Weather::Fog)},
        P{"arrow", {128, 128}, MarkPainter::Arrow},
        P{"cross", {128, 128}, MarkPainter::Cross},
        P{"escape", {128, 128}, MarkPainter::Escape},
        P{"icon", {256, 256}, IconPicture::Paint},
    };
}

}  // namespace

const std::vector<ArtCatalog::Picture>& ArtCatalog::All() {
    // Built once, even if several threads get here first together, and constant afterwards, so
    // pointers from Find stay valid while the program runs.
    static const std::vector<Picture> all = Build();
    return all;
}

const ArtCatalog::Picture* ArtCatalog::Find(const std::string& name) {
    for (const Picture& picture : All()) {
        if (picture.name == name) return &picture;
    }
    return nullptr;
}

QImage ArtCatalog::Render(const std::string& name, QSize size) {
    const Picture* picture = Find(name);
    if (!picture) return {};
    // A default QSize is -1 x -1, so 0 x 0 does not count as unset and gives the null image below.
    if (size == QSize()) size = picture->natural;
    if (size.width() < 1 || size.height() < 1 || size.width() > 4096 || size.height() > 4096)
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show wherever the picture does not paint.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    picture->paint(p, QRectF(0, 0, size.width(), size.height()));
    p.end();
    return image;
}

}  // namespace talver
