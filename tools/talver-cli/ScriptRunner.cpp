#include "tools/talver-cli/ScriptRunner.h"

#include "core/device/PlayerInput.h"

namespace talver::cli {

using nlohmann::json;

ScriptRunner::ScriptRunner(DevicePair& pair, std::ostream& out)
    : pair_(pair), out_(out), hostLog_(pair.HostLog()), clientLog_(pair.ClientLog()) {}

json ScriptRunner::Dump() {
    return {{"host", DumpDevice(pair_.Host(), hostLog_)},
            {"client", DumpDevice(pair_.Client(), clientLog_)}};
}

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
    error = "неизвестное устройство \"" + on + "\"";
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::Run(const json& line) {
    if (!line.is_object()) return "строка не является объектом JSON";
    auto intField = [&](const char* key) -> std::optional<int> {
        if (!line.contains(key) || !line[key].is_number_integer()) return std::nullopt;
        return line[key].get<int>();
    };
    if (line.contains("advance_ms")) {
        const auto ms = intField("advance_ms");
        if (!ms || *ms < 0) return "advance_ms должно быть неотрицательным целым";
        pair_.Advance(*ms);
        return std::nullopt;
    }
    if (line.contains("dump")) {
        out_ << Dump().dump() << "\n";
        return std::nullopt;
    }
    std::string error;
    auto device = Target(line, error);
    if (!device) return error;
    Device& d = **device;
    if (line.contains("tap")) {
        const std::string what = line["tap"].is_string() ? line["tap"].get<std::string>() : "";
        if (what == "token") {
            const auto id = intField("id");
            if (!id) return "для tap token нужно целое поле id";
            PlayerInput::TapToken(d, *id);
        } else if (what == "hex") {
            const auto hex = intField("hex");
            if (!hex) return "для tap hex нужно целое поле hex";
            PlayerInput::TapHex(d, *hex);
        } else {
            return "tap должно быть \"token\" или \"hex\"";
        }
    } else if (line.contains("press")) {
        const std::string button =
            line["press"].is_string() ? line["press"].get<std::string>() : "";
        if (!PlayerInput::IsKnownButton(button)) {
            return "неизвестная кнопка \"" + button + "\"";
        }
        PlayerInput::Press(d, button);
    } else if (line.contains("answer")) {
        const std::string answer =
            line["answer"].is_string() ? line["answer"].get<std::string>() : "";
        if (answer != "yes" && answer != "no") return "answer должно быть \"yes\" или \"no\"";
        PlayerInput::Answer(d, answer == "yes");
    } else if (line.contains("drag")) {
        const auto id = intField("drag");
        const auto hex = intField("to");
        if (!id || !hex) return "для drag нужны целые поля drag и to";
        PlayerInput::DragAvia(d, *id, *hex);
    } else if (line.contains("chip")) {
        const auto index = intField("chip");
        if (!index) return "для chip нужен целый индекс";
        PlayerInput::TapRegenChip(d, *index);
    } else if (line.contains("dice")) {
        const json& dice = line["dice"];
        if (!dice.is_array() || dice.size() != 6) return "dice должно быть массивом из 6 чисел";
        std::vector<int> values;
        for (const json& v : dice) {
            if (!v.is_number_integer() || v.get<int>() < 1 || v.get<int>() > 6) {
                return "каждая кость должна быть целым от 1 до 6";
            }
            values.push_back(v.get<int>());
        }
        d.game.FixedDice = values;
    } else {
        return "неизвестное действие";
    }
    return std::nullopt;
}

}  // namespace talver::cli
