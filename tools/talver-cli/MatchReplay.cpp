/*
 * Drives a MatchWatch through a file's orders and gathers hashes, order count and optional dumps
 * into a ReplayOutcome, turning exceptions into its error text.
 */
#include "tools/talver-cli/MatchReplay.h"

#include <exception>
#include <filesystem>

#include "core/device/Device.h"
#include "core/device/MatchWatch.h"
#include "tools/talver-cli/DeviceDump.h"

namespace talver::cli {

ReplayOutcome MatchReplay::Run(const std::string& file, const std::string& workDir,
                               std::optional<int> to, bool dump) {
    ReplayOutcome out;
    try {
        MatchWatch watch(file, workDir);
        out.fileHash = watch.FileHash();
        // Declared after `watch`, so the captures are destroyed before the logs they refer to.
        LogCapture hostLog(watch.Pair().HostLog()), clientLog(watch.Pair().ClientLog());
        watch.To(to.value_or(watch.Orders()));
        watch.Pair().Settle();
        out.orders = watch.At();
        out.error = watch.Error();
        out.dbHash = DeviceDbHash(watch.Pair().Host());
        // A replay that stopped early is never equal, whatever its hash.
        out.equal = out.error.empty() && out.dbHash == out.fileHash;
        if (dump) {
            out.dump = {{"host", DumpDevice(watch.Pair().Host(), hostLog)},
                        {"client", DumpDevice(watch.Pair().Client(), clientLog)}};
        }
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

std::string MatchReplay::Line(const ReplayOutcome& o) {
    // The error is not part of the line; if opening the file throws, it reads "replay orders=0
    // db_hash= equal=false".
    return "replay orders=" + std::to_string(o.orders) + " db_hash=" + o.dbHash +
           " equal=" + (o.equal ? "true" : "false");
}

}  // namespace talver::cli
