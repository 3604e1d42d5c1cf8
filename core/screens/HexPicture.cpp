/*
 * Places a cell's picture at its hex centre and turns an overlay state into visibility and tint; a
 * new cell starts with its overlay hidden.
 */
#include "core/screens/HexPicture.h"

#include "core/game/Functions.h"

namespace talver {

HexPicture::HexPicture(int index)
    : position(ToVector3(Functions::HexToPixel(index))), name(std::to_string(index)) {
    Show(HexTypes::Off);
}

void HexPicture::Show(HexTypes type) {
    Set(overlay.shown, type != HexTypes::Off);
    Set(overlay.color, ColorOf(type));
}

Color HexPicture::ColorOf(HexTypes type) {
    switch (type) {
        case HexTypes::Available:
            return {1.0f, 0.88f, 0.0f, 0.29f};
        case HexTypes::Selected:
            return {0.0f, 1.0f, 0.0f, 0.29f};
        case HexTypes::Attacked:
            return {1.0f, 0.12f, 0.0f, 0.29f};
        case HexTypes::Transparent:
            // Alpha 0 leaves nothing to see, yet Show still marks the overlay as shown, unlike
            // Off.
            return {1.0f, 1.0f, 0.0f, 0.0f};
        case HexTypes::Dark:
            return {0.5f, 0.5f, 0.5f, 0.5f};
        case HexTypes::Off:
            break;
    }
    // A value outside the enum ends here too.
    return {0, 0, 0, 0};
}

}  // namespace talver
