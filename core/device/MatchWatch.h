#pragma once
// A match rebuilt from its file's order log, order by order, to watch it or to check it: a
// device pair starts the match as the file began it (from the scenario with the file's names,
// date and sides, or from the image the log's upgrade row holds) and each logged order is given
// again by the device of the player who gave it. Everything happens on copies in a scratch
// folder: the match file itself is only read. Going back rebuilds from the start.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/data/OrderLog.h"
#include "core/device/DevicePair.h"

namespace talver {

class MatchWatch {
  public:
    // Reads `file` (std::runtime_error or DataError when it is no saved match); `workDir` is
    // emptied and used for the rebuilt match.
    MatchWatch(const std::string& file, std::string workDir);
    ~MatchWatch();

    // The orders the log holds (its upgrade row not counted) and how many were given again.
    int Orders() const { return static_cast<int>(log_.size() - first_); }
    int At() const { return at_; }
    // The turn of the next order to give (of the last one at the end).
    int Turn() const;
    // Gives the next order; false at the end or after an error (Error()).
    bool Step();
    // The match after `orders` orders, rebuilt from its start when that is behind.
    void To(int orders);
    // The match at the first order given in `turn` (the end when none is).
    void ToTurn(int turn);
    // Why the rebuilt match stopped following the log; empty while it follows it.
    const std::string& Error() const { return error_; }
    // The pair playing the rebuilt match (rebuilt afresh by To and ToTurn going back).
    DevicePair& Pair() { return *pair_; }
    // db_hash of the file watched.
    const std::string& FileHash() const { return fileHash_; }

  private:
    void Rebuild();

    std::string workDir_;
    std::string fileHash_;
    PairOptions options_;
    std::vector<OrderLog::Entry> log_;
    std::size_t first_ = 0;  // the first entry given again: 1 after an upgrade row
    int at_ = 0;
    std::string error_;
    std::unique_ptr<DevicePair> pair_;
};

}  // namespace talver
