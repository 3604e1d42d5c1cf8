/*
 * State is stored before changed() is emitted, and the choice is closed before a match is asked
 * for.
 */
#include "app/window/ComputerChoice.h"

#include <algorithm>

namespace talver {

void ComputerChoice::open(bool isOpen) {
    shown_ = isOpen;
    emit changed();
}

void ComputerChoice::setSide(bool rkka) {
    rkka_ = rkka;
    emit changed();
}

void ComputerChoice::setLevel(int level) {
    // Out-of-range levels go to the nearest end: 0 becomes 1, 7 becomes 3.
    level_ = std::clamp(level, 1, 3);
    emit changed();
}

void ComputerChoice::start() {
    shown_ = false;
    emit changed();
    emit startAsked(rkka_, level_);
}

void ComputerChoice::continueLast() {
    shown_ = false;
    emit changed();
    emit continueAsked(level_);
}

}  // namespace talver
