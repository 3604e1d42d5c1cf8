#pragma once
// The lobby screen's input from QML: its buttons, the entries of its lists, the Space key and
// the direct address field. Presses go through PlayerInput as a script's do, so a button on a
// hidden or covered panel does nothing.

#include <QObject>
#include <QString>

#include "app/window/InputSink.h"

namespace talver {

class LobbyInput : public QObject {
    Q_OBJECT

  public:
    // `model` outlives this object and tells the device.
    explicit LobbyInput(InputSink& model, QObject* parent = nullptr)
        : QObject(parent), model_(model) {}

    // Each returns whether the input reached something, and the model notes it.
    Q_INVOKABLE bool press(const QString& button);
    Q_INVOKABLE bool tapEntry(int index);
    Q_INVOKABLE bool tapSaved(int index);
    Q_INVOKABLE bool deleteSaved(int index);
    Q_INVOKABLE void holdSpace(bool held);
    // The direct endpoint, "address" or "address:port", kept in the settings; the start checks
    // it and reports a bad one on the error line.
    Q_INVOKABLE void setDirectAddress(const QString& text);

  private:
    InputSink& model_;
};

}  // namespace talver
