#pragma once
// The font the program carries (DejaVu Sans, with Cyrillic), registered with Qt's font database
// and made the program's font. Its first registration starts the system's font configuration
// (fontconfig reads its files and caches), a few milliseconds of the program's start: an object
// of this class does that on a thread of its own, while the window's QML engine is made, and the
// window waits for it only before its first text is laid out.
//
// Qt's font database may be used from any thread once the application object exists.

#include <thread>

namespace talver {

class BundledFont {
  public:
    // Starts the registration on a thread. The application object must exist.
    BundledFont();
    // Waits for the registration (never throws).
    ~BundledFont();
    BundledFont(const BundledFont&) = delete;
    BundledFont& operator=(const BundledFont&) = delete;

    // Waits for the registration and makes the font the program's font. Call it on the thread of
    // the application object, before any text is laid out; later calls do nothing.
    void Use();

    // Registers the font and makes it the program's font at once.
    static void UseNow();

  private:
    static void Register();
    static void MakeProgramFont();

    std::thread registration_;
    bool used_ = false;
};

}  // namespace talver
