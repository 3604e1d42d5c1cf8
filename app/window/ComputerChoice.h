#pragma once
// The lobby's choice of a match against the computer, as QML shows it: whether the choice is
// open, the side the player takes and the computer's level (1 "Новобранец", 2 "Командир",
// 3 "Маршал"). Starting it asks the program for the match (startAsked).

#include <QObject>

namespace talver {

class ComputerChoice : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ Shown NOTIFY changed)
    Q_PROPERTY(bool rkka READ Rkka NOTIFY changed)
    Q_PROPERTY(int level READ Level NOTIFY changed)

  public:
    bool Shown() const { return shown_; }
    bool Rkka() const { return rkka_; }
    int Level() const { return level_; }

    Q_INVOKABLE void open(bool isOpen);
    Q_INVOKABLE void setSide(bool rkka);
    Q_INVOKABLE void setLevel(int level);
    // Closes the choice and asks for the match.
    Q_INVOKABLE void start();
    // Closes the choice and asks to continue the newest saved match against the computer.
    Q_INVOKABLE void continueLast();

  signals:
    void changed();
    void startAsked(bool rkka, int level);
    void continueAsked(int level);

  private:
    bool shown_ = false;
    bool rkka_ = true;
    int level_ = 2;
};

}  // namespace talver
