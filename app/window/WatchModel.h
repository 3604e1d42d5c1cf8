#pragma once
// Watching a saved or finished match in the window: the match rebuilt from its file's order log
// (MatchWatch) shown through the device model, with play, pause, a step forward or back, a jump
// to a turn and the speed of play. The battle reports come up as they did, since each battle is
// fought again. The match file is only read; the rebuilt match lives in a scratch folder.

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

namespace talver {

class DeviceModel;
class MatchWatch;

class WatchModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ Active NOTIFY changed)
    Q_PROPERTY(int at READ At NOTIFY changed)
    Q_PROPERTY(int orders READ Orders NOTIFY changed)
    Q_PROPERTY(int turn READ Turn NOTIFY changed)
    Q_PROPERTY(bool playing READ Playing NOTIFY changed)
    Q_PROPERTY(double speed READ Speed NOTIFY changed)
    Q_PROPERTY(QString error READ Error NOTIFY changed)

  public:
    explicit WatchModel(DeviceModel& device);
    ~WatchModel() override;

    // Starts watching `file`; the reason when it cannot be watched.
    std::optional<std::string> Open(const std::string& file, const std::string& workDir);
    MatchWatch* Watch() { return watch_.get(); }

    bool Active() const { return watch_ != nullptr; }
    int At() const;
    int Orders() const;
    int Turn() const;
    bool Playing() const { return timer_.isActive(); }
    double Speed() const { return speed_; }
    QString Error() const;

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void step();
    Q_INVOKABLE void back();
    Q_INVOKABLE void toTurn(int turn);
    Q_INVOKABLE void faster();
    Q_INVOKABLE void slower();
    Q_INVOKABLE void close();

  signals:
    void changed();
    // Watching has ended (closed by the player).
    void closed();

  private:
    // The rebuilt match's device in the window (a step back makes a new one).
    void Show();

    DeviceModel& device_;
    std::unique_ptr<MatchWatch> watch_;
    QTimer timer_;
    double speed_ = 1;  // orders a second
};

}  // namespace talver
