#pragma once
// The program sent to the background, or the device to sleep, counts as a dropped link: the
// match in progress shows the lost link at once and resumes when the other device is heard
// again after the program comes back (within the resume window).

#include <QMetaObject>

namespace talver {

class DeviceModel;

class SuspendWatch {
  public:
    // `model` outlives the object; its device is the one told.
    explicit SuspendWatch(DeviceModel& model);
    ~SuspendWatch();
    SuspendWatch(const SuspendWatch&) = delete;
    SuspendWatch& operator=(const SuspendWatch&) = delete;

  private:
    DeviceModel& model_;
    QMetaObject::Connection connection_;
};

}  // namespace talver
