/*
 * Carries out a script against a pair of devices, one JSON object at a time. Run first handles the
 * lines that concern the pair as a whole, advancing time or dumping both devices; for the rest
 * Target picks one device and the action goes to it through PlayerInput, or straight into its game
 * for dice. Numbers pass through IntIn before use, and a line that breaks a rule comes back as an
 * error text instead of an exception.
 */
#include "tools/talver-cli/ScriptRunner.h"

#include <cstdint>

#include "core/device/PlayerInput.h"
#include "core/game/Game.h"
#include "core/screens/ScreenMain.h"
#include "net/channel/LogLine.h"

namespace talver::cli {

using nlohmann::json;

ScriptRunner::ScriptRunner(DevicePair& pair, std::ostream& out)
    : pair_(pair), out_(out), hostLog_(pair.HostLog()), clientLog_(pair.ClientLog()) {}

std::string ScriptRunner::Shown(std::string_view text, size_t maxBytes) {
    // The limit counts bytes of the original text: escaping comes after the cut and may lengthen
    // the result. For the same reason the cut is compared with the input before escaping.
    std::string cut = net::CutUtf8(text, maxBytes);
    const bool whole = cut.size() == text.size();
    std::string shown = net::EscapeControls(cut);
    if (!whole) shown += "…";
    return shown;
}

json ScriptRunner::Dump() {
    return {{"host", DumpDevice(pair_.Host(), hostLog_)},
            {"client", DumpDevice(pair_.Client(), clientLog_)}};
}

// "host" and "client" name a device by its role, "rkka" and "germany" by the side it plays, so two
// names can reach the same device. On failure `error` is filled and nullopt returned.
std::optional<Device*> ScriptRunner::Target(const json& line, std::string& error) {
    if (!line.contains("on") || !line["on"].is_string()) {
        error = "нет поля \"on\"";
        return std::nullopt;
    }
    const std::string on = line["on"];
    if (on == "host") return &pair_.Host();
    if (on == "client") return &pair_.Client();
    if (on == "rkka") return &pair_.BySide(Side::RKKA);
    if (on == "germany") return &pair_.BySide(Side::Germany);
    error = "неизвестное устройство \"" + Shown(on) + "\"";
    return std::nullopt;
}

namespace {

// The ranges of the numbers a line may hold.
struct Range {
    int64_t low, high;
};
constexpr Range kPiece{0, 999};  // piece ids have at most three digits
constexpr Range kHex{0, Game::HEX_MAX - 1};
constexpr Range kChip{0, ScreenMain::REGEN_CHIPS - 1};
constexpr Range kDie{1, 6};
constexpr Range kAdvanceMs{0, 3600000};  // an hour of game time at most per line

// The value as an integer within `range`; nullopt for anything else (a fraction, a text, a
// number out of the range, however large).
std::optional<int> IntIn(const json& value, Range range) {
    // The parser stores non-negative integers as unsigned, so they are compared as such before any
    // narrowing. For a die, 7 fails the upper bound and 0 the lower one; the signed cast is
    // reached only once the value is known to fit.
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(range.high) || static_cast<int64_t>(v) < range.low)
            return std::nullopt;
        return static_cast<int>(v);
    }
    // Negative integers get past this test; 3.0 does not, since JSON keeps it as a floating-point
    // number.
    if (!value.is_number_integer()) return std::nullopt;
    const int64_t v = value.get<int64_t>();
    if (v < range.low || v > range.high) return std::nullopt;
    return static_cast<int>(v);
}

std::string RangeText(Range range) {
    return "целым от " + std::to_string(range.low) + " до " + std::to_string(range.high);
}

}  // namespace

// Returns nullopt on success and the error text otherwise. One action runs per line: if several
// keys are present, the first one tested here wins and the others are ignored.
std::optional<std::string> ScriptRunner::Run(const json& line) {
    if (!line.is_object()) return "строка не является объектом JSON";
    auto intField = [&](const char* key, Range range) -> std::optional<int> {
        // A missing key and a bad value both give nullopt, so one message serves for both.
        if (!line.contains(key)) return std::nullopt;
        return IntIn(line[key], range);
    };
    if (line.contains("advance_ms")) {
        const auto ms = intField("advance_ms", kAdvanceMs);
        if (!ms) return "advance_ms должно быть " + RangeText(kAdvanceMs);
        pair_.Advance(*ms);
        return std::nullopt;
    }
    // The presence of the key is enough; its value is not read.
    if (line.contains("dump")) {
        out_ << Dump().dump() << "\n";
        return std::nullopt;
    }
    std::string error;
    auto device = Target(line, error);
    if (!device) return error;
    Device& d = **device;
    if (line.contains("tap")) {
        // A value that is not a string becomes empty and falls through to the error below, where
        // get would throw.
        const std::string what = line["tap"].is_string() ? line["tap"].get<std::string>() : "";
        if (what == "token") {
            const auto id = intField("id", kPiece);
            if (!id) return "для tap token нужно поле id, " + RangeText(kPiece);
            PlayerInput::TapToken(d, *id);
        } else if (what == "hex") {
            const auto hex = intField("hex", kHex);
            if (!hex) return "для tap hex нужно поле hex, " + RangeText(kHex);
            PlayerInput::TapHex(d, *hex);
        } else {
            return "tap должно быть \"token\" или \"hex\"";
        }
    } else if (line.contains("press")) {
        const std::string button =
            line["press"].is_string() ? line["press"].get<std::string>() : "";
        if (!PlayerInput::IsKnownButton(button)) {
            return "неизвестная кнопка \"" + Shown(button) + "\"";
        }
        PlayerInput::Press(d, button);
    } else if (line.contains("answer")) {
        const std::string answer =
            line["answer"].is_string() ? line["answer"].get<std::string>() : "";
        if (answer != "yes" && answer != "no") return "answer должно быть \"yes\" или \"no\"";
        PlayerInput::Answer(d, answer == "yes");
    } else if (line.contains("drag")) {
        // The piece id is the value of "drag" itself, unlike a token tap, which takes it from
        // "id".
        const auto id = intField("drag", kPiece);
        const auto hex = intField("to", kHex);
        if (!id || !hex) {
            return "для drag нужны поля drag, " + RangeText(kPiece) + ", и to, " + RangeText(kHex);
        }
        PlayerInput::DragAvia(d, *id, *hex);
    } else if (line.contains("chip")) {
        const auto index = intField("chip", kChip);
        if (!index) return "для chip нужен индекс, " + RangeText(kChip);
        PlayerInput::TapRegenChip(d, *index);
    } else if (line.contains("dice")) {
        const json& dice = line["dice"];
        if (!dice.is_array() || dice.size() != 6) return "dice должно быть массивом из 6 чисел";
        // Gathered apart from the game, so a bad die leaves FixedDice as it was: 1, 2, 3, 4, 5, 7
        // is refused at the 7.
        std::vector<int> values;
        for (const json& v : dice) {
            const auto die = IntIn(v, kDie);
            if (!die) return "каждая кость должна быть " + RangeText(kDie);
            values.push_back(*die);
        }
        d.game.FixedDice = values;
    } else {
        return "неизвестное действие";
    }
    return std::nullopt;
}

}  // namespace talver::cli
