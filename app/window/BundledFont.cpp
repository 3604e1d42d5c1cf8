/*
 * Registers two font files from the program's resources on a worker thread, and joins that thread
 * before making their family the application's font.
 */
#include "app/window/BundledFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace talver {

BundledFont::BundledFont() : registration_(&BundledFont::Register) {}

BundledFont::~BundledFont() {
    // Use() has already joined the thread if it ran, and a second join would throw.
    if (registration_.joinable()) registration_.join();
}

void BundledFont::Use() {
    if (used_) return;
    used_ = true;
    registration_.join();
    MakeProgramFont();
}

void BundledFont::UseNow() {
    Register();
    MakeProgramFont();
}

void BundledFont::Register() {
    QFontDatabase::addApplicationFont(":/fonts/DejaVuSans.ttf");
    QFontDatabase::addApplicationFont(":/fonts/DejaVuSans-Bold.ttf");
}

void BundledFont::MakeProgramFont() {
    QGuiApplication::setFont(QFont("DejaVu Sans"));
}

}  // namespace talver
