#pragma once
// The battle report and the sounds of orders this device gave, kept back until the other
// device has stored those orders: a report is shown only for a battle that both files hold.
// While it holds, what would be shown is kept, in order; Release() shows it, Drop() forgets
// it (the orders were undone). While it does not hold, everything is shown at once.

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

    void Hold() { holding_ = true; }
    bool Holding() const { return holding_; }
    // Runs `show` now, or keeps it while holding.
    void Show(std::function<void()> show);
    // Stops holding and shows what was kept, in order.
    void Release();
    // Stops holding and forgets what was kept.
    void Drop();
    // How many parts are kept; DropFrom(n) forgets those kept after the first n (an order that
    // failed), still holding.
    size_t Kept() const { return kept_.size(); }
    void DropFrom(size_t n);

  private:
    LogLine logError_;
    bool holding_ = false;
    std::vector<std::function<void()>> kept_;
};

}  // namespace talver
