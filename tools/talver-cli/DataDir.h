#pragma once

#include <string>

namespace talver::cli {

// The folder as a data-folder prefix: with a trailing '/'.
inline std::string DataDir(const std::string& dir) {
    return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

}  // namespace talver::cli
