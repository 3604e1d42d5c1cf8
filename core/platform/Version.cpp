/*
 * Returns the version text the build must supply as TALVER_VERSION_TEXT.
 */
#include "core/platform/Version.h"

namespace talver {

const char* ProgramVersion() {
    return TALVER_VERSION_TEXT;
}

}  // namespace talver
