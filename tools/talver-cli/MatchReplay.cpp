#include "tools/talver-cli/MatchReplay.h"

#include <filesystem>
#include <fstream>

#include "core/data/Data.h"
#include "core/data/DbHash.h"
#include "core/data/GameFileCheck.h"
#include "core/data/OrderLog.h"
#include "core/db/DbConnection.h"
#include "core/device/Device.h"
#include "core/device/DevicePair.h"
#include "core/game/Game.h"
#include "core/game/LoggedOrder.h"
#include "tools/talver-cli/DeviceDump.h"

namespace talver::cli {

namespace fs = std::filesystem;

namespace {

std::string Param(DbConnection& con, const char* key) {
    return con.ReadText("SELECT value FROM Game WHERE key = ?1", {std::string(key)}).value_or("");
}

bool HasLog(DbConnection& con) {
    return con.ReadInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
                       {std::string(OrderLog::TABLE)}) == 1;
}

// Whether the rebuilt log's entry is the one logged.
bool Same(const OrderLog::Entry& a, const OrderLog::Entry& b) {
    return a.side == b.side && a.turn == b.turn && a.phase == b.phase && a.op == b.op &&
           a.message == b.message && a.dice == b.dice;
}

}  // namespace

ReplayOutcome MatchReplay::Run(const std::string& file, const std::string& workDir,
                               std::optional<int> to, bool dump) {
    ReplayOutcome out;
    const auto con = GameFileCheck::OpenForReading(file);
    GameFileCheck::CheckSavedGame(*con);
    out.fileHash = DbHash::Of(*con);
    const std::string stem = Param(*con, "DBHost");
    const auto date = DateOfStem(stem);
    if (!date) {
        out.error = "имя партии «" + stem + "» не из даты";
        return out;
    }
    // A file of an older layout has no log yet: its replay starts, and ends, at its upgrade.
    std::vector<OrderLog::Entry> log =
        HasLog(*con) ? OrderLog::Read(*con) : std::vector<OrderLog::Entry>{};

    fs::remove_all(workDir);
    fs::create_directories(workDir);
    PairOptions options;
    options.dataDir = (fs::path(workDir) / "pair").string();
    options.hostIsRKKA = stem.back() == '0';
    options.hostName = Param(*con, "HostName");
    options.clientName = Param(*con, "ClientName");
    options.date = *date;
    std::size_t next = 0;
    if (!log.empty() && log.front().op == OrderLog::UPGRADE) {
        const fs::path base = fs::path(workDir) / (stem + ".db");
        std::ofstream(base, std::ios::binary)
            .write(reinterpret_cast<const char*>(log.front().message.data()),
                   static_cast<std::streamsize>(log.front().message.size()));
        options.continueFile = base.string();
        next = 1;
    } else if (log.empty() && !HasLog(*con)) {
        options.continueFile = fs::absolute(file).string();
    }
    DevicePair pair(options);
    pair.Start();
    pair.Settle();
    LogCapture hostLog(pair.HostLog()), clientLog(pair.ClientLog());
    Device& host = pair.Host();
    for (; next < log.size(); ++next) {
        if (to && out.orders >= *to) break;
        const OrderLog::Entry& entry = log[next];
        const int rebuilt = OrderLog::Count(host.game.Data->Con());
        // An order the rebuilt match gave by itself (a timer of the rules) stands already.
        if (rebuilt <= static_cast<int>(next)) {
            if (auto error =
                    LoggedOrder::Reissue(pair.BySide(entry.side).exchange, entry.message)) {
                out.error = "приказ " + std::to_string(entry.seq) + ": " + *error;
                break;
            }
            pair.Settle();
        }
        const std::vector<OrderLog::Entry> now = OrderLog::Read(host.game.Data->Con());
        if (now.size() <= next || !Same(now[next], entry)) {
            out.error = "приказ " + std::to_string(entry.seq) + " (" + entry.op +
                        ") не дал той же записи журнала";
            break;
        }
        ++out.orders;
    }
    pair.Settle();
    out.dbHash = DeviceDbHash(host);
    out.equal = out.error.empty() && out.dbHash == out.fileHash;
    if (dump)
        out.dump = {{"host", DumpDevice(host, hostLog)},
                    {"client", DumpDevice(pair.Client(), clientLog)}};
    return out;
}

std::string MatchReplay::Line(const ReplayOutcome& o) {
    return "replay orders=" + std::to_string(o.orders) + " db_hash=" + o.dbHash +
           " equal=" + (o.equal ? "true" : "false");
}

}  // namespace talver::cli
