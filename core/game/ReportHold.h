#pragma once
// The battle report and the sounds of orders this device gave, kept back until the other
// device has stored those orders: a report is shown only for a battle that both files hold.
// While it holds (during the application of such an order) what would be shown is kept, in
// order; Release() shows what was kept, Drop() forgets it (the orders were undone). Outside
// that, everything is shown at once.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace talver {

class ReportHold {
  public:
    using LogLine = std::function<void(const std::string&)>;

    // `logError` receives the errors of what is shown from Release().
    explicit ReportHold(LogLine logError) : logError_(std::move(logError)) {}

    // Keeps what is shown from now until EndHold().
    void Hold() { holding_ = true; }
    void EndHold() { holding_ = false; }
    // Whether anything is kept or being kept.
    bool Holding() const { return holding_ || !kept_.empty(); }
    // Runs `show` now, or keeps it while holding.
    void Show(std::function<void()> show);
    // Shows what was kept, in order.
    void Release();
    // Forgets what was kept.
    void Drop();
    // How many parts are kept; DropFrom(n) forgets those kept after the first n (an order that
    // failed).
    size_t Kept() const { return kept_.size(); }
    void DropFrom(size_t n);

  private:
    LogLine logError_;
    bool holding_ = false;
    std::vector<std::function<void()>> kept_;
};

}  // namespace talver
