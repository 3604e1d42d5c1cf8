// Checks the screenshots of `talver --screenshots`: each named picture exists, has the asked
// size, is not of one colour, and no two pictures are the same. Prints every fault; exit 1 on any.
#include <QImage>
#include <cstdio>
#include <vector>

namespace {

// Compares every third pixel of every third row with the top left one, so a difference that lies
// only between the sampled points still counts as one colour. The image must not be null, since
// the first pixel is read unconditionally.
bool OneColour(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            if (image.pixel(x, y) != first) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: talver_shot_check DIR WIDTH HEIGHT\n");
        // 2 marks a wrong call, apart from the 1 that reports faults in the pictures.
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // Text that is no number becomes 0 here, and then each readable picture fails the size check.
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    std::vector<const char*> names = {
        "name",          "lobby",      "lobby-saved",  "main-movement", "main-defender",
        "main-regen",    "dialog",     "final",        "report",        "help",
        "overview",      "lobby-wait", "lobby-direct", "hint-movement", "hint-attack",
        "hint-aviation", "hint-regen", "main-banner"};
    if (height > width) names.push_back("portrait-main");
    int faults = 0;
    std::vector<QImage> images;
    for (const char* name : names) {
        QImage image(dir + "/" + name + ".png");
        if (image.isNull()) {
            std::printf("%s.png: missing or unreadable\n", name);
            ++faults;
            // A null image has no pixel for OneColour to read, and two of them would compare
            // equal, so it goes no further.
            continue;
        }
        if (image.width() != width || image.height() != height) {
            std::printf("%s.png: %dx%d, not %dx%d\n", name, image.width(), image.height(), width,
                        height);
            ++faults;
        }
        if (OneColour(image)) {
            std::printf("%s.png: of one colour\n", name);
            ++faults;
        }
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (images[i] == image) {
                // The number counts the pictures loaded so far, not the names: with name.png
                // missing, lobby.png is picture 1.
                std::printf("%s.png: the same as picture %zu\n", name, i + 1);
                ++faults;
            }
        }
        images.push_back(image);
    }
    std::printf("%d fault(s)\n", faults);
    return faults == 0 ? 0 : 1;
}
