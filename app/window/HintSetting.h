#pragma once
// The first-match hints a player has already dismissed, kept under "HintsSeen" in the user
// settings (the names joined by commas), so that each hint shows once: at the first movement,
// attack, aviation and replacement phase of the player's first match.

#include <QObject>
#include <QString>
#include <QStringList>

namespace talver {

class ISettings;

class HintSetting : public QObject {
    Q_OBJECT
    // Bumped at every change, for bindings that call seen().
    Q_PROPERTY(int revision READ Revision NOTIFY changed)

  public:
    static constexpr const char* KEY = "HintsSeen";

    explicit HintSetting(QObject* parent = nullptr) : QObject(parent) {}

    // Hints are shown only to a player at the window: off (the start) for bots, scripts and
    // tests, whose taps a hint must not catch.
    void SetEnabled(bool on);
    // Reads the dismissed hints from `store` and keeps every later dismissal there; nullptr
    // keeps them for this run only. `store` outlives its use here.
    void SetStore(ISettings* store);
    int Revision() const { return revision_; }

    Q_INVOKABLE bool seen(const QString& hint) const { return seen_.contains(hint); }
    // The first of `hints` not dismissed yet; empty when there is none or hints are off.
    Q_INVOKABLE QString firstUnseen(const QStringList& hints) const;
    Q_INVOKABLE void dismiss(const QString& hint);
    // A picture of the window shows `hint` whatever the moment asks and whether hints are on or
    // not (the screenshots); empty for the hints of the moment again.
    void Picture(const QString& hint);

  signals:
    void changed();

  private:
    QStringList seen_;
    QString pictured_;
    bool enabled_ = false;
    ISettings* store_ = nullptr;
    int revision_ = 0;
};

}  // namespace talver
