#include "core/game/ReportHold.h"

#include <exception>

namespace talver {

void ReportHold::Show(std::function<void()> show) {
    if (holding_) {
        kept_.push_back(std::move(show));
    } else {
        show();
    }
}

void ReportHold::Release() {
    std::vector<std::function<void()>> kept;
    kept.swap(kept_);
    // A part that cannot be shown is logged; the rest is shown all the same.
    for (const auto& show : kept) {
        try {
            show();
        } catch (const std::exception& e) {
            if (logError_) logError_(e.what());
        }
    }
}

void ReportHold::DropFrom(size_t n) {
    if (n < kept_.size()) kept_.resize(n);
}

void ReportHold::Drop() {
    kept_.clear();
}

}  // namespace talver
