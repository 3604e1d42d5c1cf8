#include "app/window/AppWindow.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QStyleHints>
#include <optional>

#include "app/art/ArtCatalog.h"
#include "app/art/ArtImageProvider.h"
#include "app/art/ArtItem.h"
#include "app/window/BundledFont.h"

namespace talver {

AppWindow::AppWindow(QSize size, double uiScale, bool tick, BundledFont* font) : scale_(uiScale) {
    engine_.rootContext()->setContextProperty("device", &model_);
    engine_.rootContext()->setContextProperty("report", &report_);
    engine_.rootContext()->setContextProperty("uiScale", &scale_);
    engine_.rootContext()->setContextProperty("computer", &computer_);
    engine_.rootContext()->setContextProperty("hints", &hints_);
    engine_.rootContext()->setContextProperty("watch", &watch_);
    engine_.addImageProvider("art", new ArtImageProvider);  // the engine owns it
    // The text cursor stands still: a blinking one redraws the whole window twice a second
    // while a field waits for the player's name.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    ArtItem::Register();
    // The window is shown by its QML, so it gets its size before it is made: resized once
    // shown, on X the new size is read at once but announced only when the server has answered,
    // and until then every binding on the window's size (the layout unit) keeps the old one.
    engine_.setInitialProperties({{"width", size.width()}, {"height", size.height()}});
    const QUrl main("qrc:/Talver/Main.qml");
    // The QML's types (QtQuick's among them, registered on the engine's loader thread) load
    // while the font is still being registered; the load below then finishes them.
    std::optional<QQmlComponent> early;
    if (font) {
        early.emplace(&engine_, main, QQmlComponent::Asynchronous);
        font->Use();
    }
    engine_.load(main);
    if (engine_.rootObjects().isEmpty()) return;
    window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().first());
    if (!window_) return;
    // The icon is drawn once the first frame is out: the name screen comes first. Queued, so
    // that it is not drawn within the frame's own signal, as it already is where the frame
    // comes from a render thread.
    QObject::connect(
        window_, &QQuickWindow::frameSwapped, window_,
        [w = window_] { w->setIcon(QIcon(QPixmap::fromImage(ArtCatalog::Render("icon")))); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    window_->setMinimumSize(size.boundedTo(QSize(640, 360)));
    driver_ = std::make_unique<FrameDriver>(*window_, model_, tick);
}

AppWindow::~AppWindow() = default;

void AppWindow::UseBundledFont() {
    BundledFont::UseNow();
}

}  // namespace talver
