/*
 * Replays a saved match's order log on a fresh device pair and checks that the same log comes out.
 * The constructor validates the file, picks the starting state and calls Rebuild. Step then gives
 * one order and compares the resulting row, while To and ToTurn repeat Step, rebuilding first to
 * go back or to clear an error.
 */
#include "core/device/MatchWatch.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/data/Data.h"
#include "core/data/DbHash.h"
#include "core/data/GameFileCheck.h"
#include "core/db/DbConnection.h"
#include "core/device/Device.h"
#include "core/game/Game.h"
#include "core/game/LoggedOrder.h"

namespace talver {

namespace fs = std::filesystem;

namespace {

std::string Param(DbConnection& con, const char* key) {
    return con.ReadText("SELECT value FROM Game WHERE key = ?1", {std::string(key)}).value_or("");
}

bool HasLog(DbConnection& con) {
    return con.ReadInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
                       {std::string(OrderLog::TABLE)}) == 1;
}

// The sequence number is left out, because Step already matches the rows by their position in the
// two logs.
bool Same(const OrderLog::Entry& a, const OrderLog::Entry& b) {
    return a.side == b.side && a.turn == b.turn && a.phase == b.phase && a.op == b.op &&
           a.message == b.message && a.dice == b.dice;
}

}  // namespace

MatchWatch::MatchWatch(const std::string& file, std::string workDir)
    : workDir_(std::move(workDir)) {
    const auto con = GameFileCheck::OpenForReading(file);
    GameFileCheck::CheckSavedGame(*con);
    fileHash_ = DbHash::Of(*con);
    const std::string stem = Param(*con, "DBHost");
    const auto date = DateOfStem(stem);
    if (!date) throw std::runtime_error("имя партии «" + stem + "» не из даты");
    const bool hasLog = HasLog(*con);
    if (hasLog) log_ = OrderLog::Read(*con);

    // The scratch folder is emptied after the file's checks above, so a file they refuse leaves it
    // untouched.
    fs::remove_all(workDir_);
    fs::create_directories(workDir_);
    options_.dataDir = (fs::path(workDir_) / "pair").string();
    options_.hostIsRKKA = stem.back() == '0';
    options_.hostName = Param(*con, "HostName");
    options_.clientName = Param(*con, "ClientName");
    options_.date = *date;
    // An upgrade row carries a whole database image as its message. It becomes the file to
    // continue, named by the stem because DevicePair reads date and side from the name. The row is
    // no order, so replay begins at entry 1.
    if (!log_.empty() && log_.front().op == OrderLog::UPGRADE) {
        const fs::path base = fs::path(workDir_) / (stem + ".db");
        std::ofstream(base, std::ios::binary)
            .write(reinterpret_cast<const char*>(log_.front().message.data()),
                   static_cast<std::streamsize>(log_.front().message.size()));
        options_.continueFile = base.string();
        first_ = 1;
    } else if (!hasLog) {
        // A file of an older layout has no log yet: its replay starts, and ends, at its upgrade.
        const fs::path base = fs::path(workDir_) / (stem + ".db");
        fs::copy_file(file, base);
        options_.continueFile = base.string();
    }
    Rebuild();
}

MatchWatch::~MatchWatch() = default;

void MatchWatch::Rebuild() {
    // The old pair goes first, as its devices work in the folder deleted next. The file to
    // continue lies outside that folder and survives for every rebuild.
    pair_.reset();
    fs::remove_all(options_.dataDir);
    pair_ = std::make_unique<DevicePair>(options_);
    pair_->Start();
    pair_->Settle();
    at_ = 0;
    error_.clear();
}

int MatchWatch::Turn() const {
    if (log_.size() <= first_) return 1;
    // At the end the index is held on the last entry: with 5 entries, first_ 1 and at_ 4, next
    // would be 5 and becomes 4.
    const std::size_t next = std::min(first_ + static_cast<std::size_t>(at_), log_.size() - 1);
    return log_[next].turn;
}

bool MatchWatch::Step() {
    const std::size_t next = first_ + static_cast<std::size_t>(at_);
    if (!error_.empty() || next >= log_.size()) return false;
    const OrderLog::Entry& entry = log_[next];
    // Both logs are read with the same index, upgrade row included. For next = 5, a count of 5
    // means that row is still to be given, and 6 means it is already there.
    DbConnection& rebuilt = pair_->Host().game.Data->Con();
    // An order the rebuilt match gave by itself (a timer of the rules) stands already.
    if (OrderLog::Count(rebuilt) <= static_cast<int>(next)) {
        if (auto error = LoggedOrder::Reissue(pair_->BySide(entry.side).exchange, entry.message)) {
            error_ = "приказ " + std::to_string(entry.seq) + ": " + *error;
            return false;
        }
        pair_->Settle();
    }
    // The log is read again after settling, so the row just written is compared. On a mismatch at_
    // stays put, and error_ blocks further steps until a rebuild.
    const std::vector<OrderLog::Entry> now = OrderLog::Read(rebuilt);
    if (now.size() <= next || !Same(now[next], entry)) {
        error_ = "приказ " + std::to_string(entry.seq) + " (" + entry.op +
                 ") не дал той же записи журнала";
        return false;
    }
    ++at_;
    return true;
}

void MatchWatch::To(int orders) {
    // From order 10, To(7) rebuilds and gives seven orders, while To(12) gives two more. A number
    // past the end stops at the last order.
    if (orders < at_ || !error_.empty()) Rebuild();
    while (at_ < orders && Step()) {
    }
}

void MatchWatch::ToTurn(int turn) {
    int orders = 0;
    // Counts the leading orders of earlier turns, which relies on turns not decreasing along the
    // log.
    while (first_ + static_cast<std::size_t>(orders) < log_.size() &&
           log_[first_ + static_cast<std::size_t>(orders)].turn < turn) {
        ++orders;
    }
    To(orders);
}

}  // namespace talver
