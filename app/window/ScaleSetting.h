#pragma once
// The interface scale of the window, for trying the layout at other sizes on a desktop: the
// layout unit is multiplied by it. Ctrl+plus, Ctrl+minus and Ctrl+0 in the window change it
// by steps; each change is kept under "Scale" in the user settings when a store is given, and
// the stored value is where the next run starts (unless --scale says otherwise).

#include <QObject>
#include <optional>
#include <string>

namespace talver {

class ISettings;

class ScaleSetting : public QObject {
    Q_OBJECT
    Q_PROPERTY(double value READ Value NOTIFY valueChanged)

  public:
    static constexpr const char* KEY = "Scale";
    static constexpr double MIN = 0.25, MAX = 4, STEP = 1.1;

    explicit ScaleSetting(double value = 1, QObject* parent = nullptr);

    // A scale as text: a number from MIN to MAX; nullopt otherwise.
    static std::optional<double> Parse(const std::string& text);
    // The stored scale, or 1.
    static double Stored(const ISettings& settings);

    double Value() const { return value_; }
    // Where changes are kept from now on; nullptr keeps them for this run only. `store`
    // outlives its use here.
    void SetStore(ISettings* store) { store_ = store; }
    // Sets the value, clamped to MIN and MAX, and keeps it.
    void Set(double value);

    Q_INVOKABLE void bigger() { Set(value_ * STEP); }
    Q_INVOKABLE void smaller() { Set(value_ / STEP); }
    Q_INVOKABLE void reset() { Set(1); }

  signals:
    void valueChanged();

  private:
    double value_;
    ISettings* store_ = nullptr;
};

}  // namespace talver
