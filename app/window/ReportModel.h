#pragma once
// The battle report window as QML sees it: whether it is shown and how opaque, whose general's
// portrait it shows, whether it is still typing and how many parts wait in its queue, whether a
// row names a piece, and its rows. It reads the device's WindowResult after every frame of the
// device model, only when the window's revision moved; the close button goes to the window's own
// button.

#include <QObject>
#include <cstdint>

#include "app/window/ReportEntries.h"

namespace talver {

class DeviceModel;
class WindowResult;

class ReportModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ Shown NOTIFY changed)
    Q_PROPERTY(double opacity READ Opacity NOTIFY changed)
    Q_PROPERTY(bool rkka READ Rkka NOTIFY changed)
    Q_PROPERTY(bool typing READ Typing NOTIFY changed)
    Q_PROPERTY(int queued READ Queued NOTIFY changed)
    Q_PROPERTY(bool named READ Named NOTIFY changed)
    Q_PROPERTY(talver::ReportEntries* entries READ Entries CONSTANT)

  public:
    // Follows the device of `device`; both outlive nothing of each other but the connection.
    explicit ReportModel(DeviceModel& device, QObject* parent = nullptr);

    bool Shown() const { return shown_; }
    double Opacity() const { return opacity_; }
    bool Rkka() const { return rkka_; }
    bool Typing() const { return typing_; }
    int Queued() const { return queued_; }
    // Whether a row shown names a piece (one the player can hold to see it on the map).
    bool Named() const { return named_; }
    ReportEntries* Entries() { return &entries_; }

    // The player's close button.
    Q_INVOKABLE bool close();

    // The rows a report window shows now.
    static std::vector<ReportRow> Rows(const WindowResult& w);
    // Reads the window again when it changed since the last reading.
    void Sync();

  signals:
    void changed();

  private:
    WindowResult* Window() const;

    DeviceModel& device_;
    const WindowResult* readDevice_ = nullptr;  // the window last read
    uint64_t revision_ = UINT64_MAX;
    bool shown_ = false, rkka_ = false, typing_ = false, named_ = false;
    double opacity_ = 0;
    int queued_ = 0;
    ReportEntries entries_;
};

}  // namespace talver
