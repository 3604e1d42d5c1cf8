// The pictures of the catalogue: each renders at the sizes the screens ask for, is neither empty
// nor of one colour, and keeps inside its box; unknown names and absurd sizes give nothing; the
// provider keeps a picture's proportions when one side is asked for.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <algorithm>
#include <set>

#include "app/art/ArtCatalog.h"
#include "app/art/ArtImageProvider.h"
#include "app/art/ArtItem.h"
#include "app/art/IconPicture.h"
#include "core/screens/LobbyButton.h"

namespace talver {
namespace {

// Share of the pixels that are not fully transparent, and the number of distinct colours.
struct Coverage {
    double opaque = 0;
    std::size_t colours = 0;
};

Coverage Measure(const QImage& image) {
    std::set<QRgb> colours;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) > 0) ++opaque;
            colours.insert(c);
        }
    }
    return {double(opaque) / (image.width() * image.height()), colours.size()};
}

TEST(ArtCatalog, EveryPictureRendersAtTheScreensSizes) {
    for (const auto& picture : ArtCatalog::All()) {
        const QSize n = picture.natural;
        for (const QSize size : {n, n / 4, n * 3, QSize(n.width() / 2, n.height())}) {
            SCOPED_TRACE(picture.name + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            const QImage image = ArtCatalog::Render(picture.name, size);
            ASSERT_EQ(image.size(), size);
            const Coverage c = Measure(image);
            EXPECT_GT(c.opaque, 0.08);
            EXPECT_GE(c.colours, 3u);
        }
    }
}

TEST(ArtCatalog, NamesAreUniqueAndTheScreensNamesAreThere) {
    std::set<std::string> names;
    for (const auto& picture : ArtCatalog::All()) EXPECT_TRUE(names.insert(picture.name).second);
    for (const char* name :
         {LobbyButton::IMG_RKKA, LobbyButton::IMG_GERMANY, "side-rkka", "side-germany",
          "general-rkka", "general-germany", "flag-rkka", "flag-germany", "emblem-rkka",
          "emblem-germany", "weather-cloudy", "weather-snow", "weather-cold", "weather-fog",
          "arrow", "cross", "escape", "icon"})
        EXPECT_NE(ArtCatalog::Find(name), nullptr) << name;
}

// The picture names the screens' QML gives its ArtItems (and image://art/ addresses): a name
// missing here would show as an empty space. A name ending in "-" is a prefix the QML completes
// ("weather-" + the weather's name).
TEST(ArtCatalog, EveryPictureTheScreensNameIsThere) {
    const auto known = [](const std::string& name) {
        const auto& all = ArtCatalog::All();
        if (name.back() != '-') return ArtCatalog::Find(name) != nullptr;
        return std::any_of(all.begin(), all.end(),
                           [&](const auto& picture) { return picture.name.rfind(name, 0) == 0; });
    };
    const QRegularExpression itemName(R"re(ArtItem\s*\{[^}]*?\bname:([^\n]*))re");
    const QRegularExpression literal(R"re("([A-Za-z0-9_-]+)")re");
    const QRegularExpression address(R"re(image://art/([A-Za-z0-9_-]+)")re");
    const QDir qml(TALVER_QML_DIR);
    int found = 0;
    for (const QString& file : qml.entryList({"*.qml"})) {
        QFile f(qml.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        QStringList names;
        for (auto m = itemName.globalMatch(text); m.hasNext();) {
            const QString binding = m.next().captured(1);
            for (auto n = literal.globalMatch(binding); n.hasNext();) names << n.next().captured(1);
        }
        for (auto m = address.globalMatch(text); m.hasNext();) names << m.next().captured(1);
        for (const QString& name : names) {
            ++found;
            EXPECT_TRUE(known(name.toStdString()))
                << name.toStdString() << " in " << file.toStdString();
        }
    }
    EXPECT_GT(found, 5);
}

TEST(ArtCatalog, DistinctPicturesDiffer) {
    const QSize size(128, 96);
    EXPECT_NE(ArtCatalog::Render("general-rkka", size),
              ArtCatalog::Render("general-germany", size));
    EXPECT_NE(ArtCatalog::Render("weather-snow", size), ArtCatalog::Render("weather-fog", size));
    EXPECT_NE(ArtCatalog::Render("weather-cloudy", size), ArtCatalog::Render("weather-cold", size));
    EXPECT_NE(ArtCatalog::Render("side-rkka", size), ArtCatalog::Render("side-germany", size));
    EXPECT_EQ(ArtCatalog::Render("side_rkka", size), ArtCatalog::Render("side-rkka", size));
}

TEST(ArtCatalog, UnknownNamesAndAbsurdSizesGiveNothing) {
    EXPECT_TRUE(ArtCatalog::Render("no-such-picture").isNull());
    EXPECT_TRUE(ArtCatalog::Render("icon", {0, 10}).isNull());
    EXPECT_TRUE(ArtCatalog::Render("icon", {-5, -5}).isNull());
    EXPECT_TRUE(ArtCatalog::Render("icon", {5000, 64}).isNull());
    EXPECT_EQ(ArtCatalog::Render("icon").size(), QSize(256, 256));
}

TEST(ArtImageProvider, KeepsProportionsWhenOneSideIsAsked) {
    ArtImageProvider provider;
    QSize size;
    EXPECT_EQ(provider.requestImage("flag-rkka", &size, {150, 0}).size(), QSize(150, 100));
    EXPECT_EQ(size, QSize(150, 100));
    EXPECT_EQ(provider.requestImage("general-germany", &size, {-1, 200}).size(), QSize(150, 200));
    EXPECT_EQ(provider.requestImage("weather-fog", &size, {}).size(), QSize(256, 128));
    EXPECT_TRUE(provider.requestImage("nothing", &size, {64, 64}).isNull());
    EXPECT_TRUE(size.isEmpty());
}

// The scalable icon is well-formed SVG holding every shape of the painted icon.
TEST(IconPicture, TheSvgIsTheSameShapesAsThePaintedIcon) {
    QXmlStreamReader xml(IconPicture::Svg());
    std::size_t shapes = 0;
    bool svgRoot = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QStringLiteral("svg")) svgRoot = true;
        if (xml.name() == QStringLiteral("polygon") || xml.name() == QStringLiteral("polyline")) {
            ++shapes;
            EXPECT_FALSE(xml.attributes().value("points").isEmpty());
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(svgRoot);
    EXPECT_EQ(shapes, IconPicture::Shapes().size());
}

// Drawn on a worker: Loading at once, Ready when the picture is there, and the window then shows
// it; a plain item is Ready as soon as it has a name and a size.
TEST(ArtItem, AnAsynchronousItemIsLoadingUntilItsPictureIsReady) {
    QQuickWindow window;
    window.resize(200, 200);
    window.setColor(Qt::white);
    ArtItem item(window.contentItem());
    item.setSize({150, 200});
    item.SetName("general-germany");
    EXPECT_EQ(item.Status(), ArtItem::READY);

    ArtItem later(window.contentItem());
    later.SetAsynchronous(true);
    later.setSize({150, 200});
    QSignalSpy changed(&later, &ArtItem::statusChanged);
    later.SetName("general-rkka");
    EXPECT_EQ(later.Status(), ArtItem::LOADING);
    EXPECT_EQ(later.Progress(), 0.0);
    ASSERT_TRUE(changed.wait(10000) || later.Status() == ArtItem::READY);
    EXPECT_EQ(later.Status(), ArtItem::READY);
    EXPECT_EQ(later.Progress(), 1.0);

    item.setVisible(false);
    window.show();
    const QImage shown = window.grabWindow();
    EXPECT_NE(shown.pixelColor(75, 150), QColor(Qt::white));  // the coat of the portrait

    later.SetName("no-such-picture");
    EXPECT_EQ(later.Status(), ArtItem::NULL_STATUS);
}

// An item first shown with its picture drawn on a worker keeps showing it through its texture
// when it is then asked to draw at once, at a new size too.
TEST(ArtItem, AnItemShownByItsTextureDrawsAtOnceWhenNoLongerAsynchronous) {
    QQuickWindow window;
    window.resize(200, 200);
    window.setColor(Qt::white);
    ArtItem item(window.contentItem());
    item.SetAsynchronous(true);
    item.setSize({150, 200});
    QSignalSpy changed(&item, &ArtItem::statusChanged);
    item.SetName("general-germany");
    ASSERT_TRUE(changed.wait(10000) || item.Status() == ArtItem::READY);
    window.show();
    EXPECT_NE(window.grabWindow().pixelColor(75, 150), QColor(Qt::white));

    item.SetAsynchronous(false);
    item.setSize({100, 140});
    EXPECT_EQ(item.Status(), ArtItem::READY);
    const QImage shown = window.grabWindow();
    EXPECT_NE(shown.pixelColor(50, 100), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(75, 170), QColor(Qt::white));  // below the smaller picture
}

}  // namespace
}  // namespace talver
