#include "app/window/SuspendWatch.h"

#include <QGuiApplication>

#include "app/window/DeviceModel.h"
#include "core/device/Device.h"

namespace talver {

SuspendWatch::SuspendWatch(DeviceModel& model) : model_(model) {
    connection_ = QObject::connect(
        qGuiApp, &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState state) {
            // Inactive is only a window losing focus on a desktop: not a drop.
            if (state != Qt::ApplicationSuspended && state != Qt::ApplicationHidden) return;
            Device* device = model_.GetDevice();
            ConnectionWatch* watch = device ? device->netConnection.Watch() : nullptr;
            if (watch) watch->Suspend();
        });
}

SuspendWatch::~SuspendWatch() {
    QObject::disconnect(connection_);
}

}  // namespace talver
