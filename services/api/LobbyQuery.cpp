/*
 * Turns the JSON body of a lobby list query into checked filters and sort orders, then runs them
 * over a list of lobbies. Parse refuses unknown fields, ops and ill-typed values up front, so
 * Passes and Select need no error paths. Select collects the indexes that pass, sorts them and
 * only then cuts them to the count; Apply builds on it to move the chosen lobbies out. Running a
 * query does not change it, so one parsed query can serve many lists.
 */
#include "services/api/LobbyQuery.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>

#include "services/api/ApiError.h"
#include "services/api/JsonWire.h"

namespace talver::services {
namespace {

using nlohmann::json;

[[noreturn]] void Malformed(const std::string& message) {
    throw ApiError(400, "malformed_request", message);
}

bool IsNumberField(const std::string& field) {
    return field == "availableSlots" || field == "maxPlayers";
}

// Whatever follows "data." is accepted; a key that a lobby lacks is dealt with per lobby in
// Passes.
bool IsTextField(const std::string& field) {
    return field == "created" || field == "name" || field.rfind("data.", 0) == 0;
}

// Expects a field that IsNumberField accepts: anything other than "availableSlots" reads as
// maxPlayers.
long NumberOf(const LobbyRecord& lobby, const std::string& field) {
    return field == "availableSlots" ? lobby.AvailableSlots() : lobby.max_players;
}

// Returns the text of `field`, nullopt for an entry the lobby lacks or shows members only.
std::optional<std::string> TextOf(const LobbyRecord& lobby, const std::string& field) {
    // The ISO text has a fixed width, so comparing it as text follows time. A bare "YYYY-MM-DD"
    // value sorts before every time on that day, which makes GE include the whole day.
    if (field == "created") {
        return IsoTimeMs(lobby.created_ms);
    }
    if (field == "name") {
        return lobby.name;
    }
    // Skips the 5 characters of "data.", so "data.mode" looks up "mode".
    auto entry = lobby.data.find(field.substr(5));
    if (entry == lobby.data.end() || entry->second.member_only) {
        return std::nullopt;
    }
    return entry->second.value;
}

// Gives -1, 0 or 1, so that each op becomes a test of the sign, for numbers and texts alike.
template <typename T>
int Compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

LobbyQuery LobbyQuery::Parse(const json& body) {
    static const std::map<std::string, Op> ops = {{"EQ", Op::kEq}, {"NE", Op::kNe},
                                                  {"LT", Op::kLt}, {"LE", Op::kLe},
                                                  {"GT", Op::kGt}, {"GE", Op::kGe}};
    LobbyQuery query;
    query.count_ = ReadInt(body, "count", 1, kMaxQueryCount, 5);
    // An absent list becomes an empty one; an explicit null stays null and is refused by the array
    // check.
    auto filters = body.value("filters", json::array());
    auto order = body.value("order", json::array());
    if (!filters.is_array() || filters.size() > 16 || !order.is_array() || order.size() > 4) {
        Malformed("\"filters\" (at most 16) and \"order\" (at most 4) must be arrays");
    }
    for (const auto& item : filters) {
        if (!item.is_object()) {
            Malformed("each filter must be {\"field\", \"op\", \"value\"}");
        }
        Filter filter;
        filter.field = ReadText(item, "field", 70);
        if (!IsNumberField(filter.field) && !IsTextField(filter.field)) {
            Malformed("unknown filter field \"" + filter.field + "\"");
        }
        auto op = ops.find(ReadText(item, "op", 2));
        if (op == ops.end()) {
            Malformed("a filter's \"op\" must be EQ, NE, LT, LE, GT or GE");
        }
        filter.op = op->second;
        auto value = item.find("value");
        // A number field takes 4 or "4": the integer is written out as text so that both go
        // through the same parse below. A fraction such as 4.5, or a bare number for a text field,
        // is refused.
        if (value != item.end() && value->is_number_integer() && IsNumberField(filter.field)) {
            filter.text = value->dump();
        } else if (value != item.end() && value->is_string() &&
                   value->get_ref<const std::string&>().size() <= kMaxDataValue) {
            filter.text = value->get<std::string>();
        } else {
            Malformed("filter \"" + filter.field + "\" needs a \"value\"");
        }
        if (IsNumberField(filter.field)) {
            auto [end, error] = std::from_chars(
                filter.text.data(), filter.text.data() + filter.text.size(), filter.number);
            // Both tests are needed: from_chars stops at the first character that does not fit, so
            // "12x" yields 12 without an error but leaves `end` short. Empty text and numbers too
            // large for a long set `error`.
            if (error != std::errc() || end != filter.text.data() + filter.text.size()) {
                Malformed("filter \"" + filter.field + "\" needs a whole number value");
            }
        }
        query.filters_.push_back(std::move(filter));
    }
    for (const auto& item : order) {
        if (!item.is_object()) {
            Malformed("each order must be {\"field\", \"asc\"}");
        }
        Order entry;
        entry.field = ReadText(item, "field", 70);
        if (!IsNumberField(entry.field) && entry.field != "created" && entry.field != "name") {
            Malformed("unknown order field \"" + entry.field + "\"");
        }
        auto asc = item.find("asc");
        if (asc != item.end() && !asc->is_boolean()) {
            Malformed("an order's \"asc\" must be true or false");
        }
        // Absent means ascending; the end test must come first, as `asc` may not be dereferenced
        // then.
        entry.asc = asc == item.end() || asc->get<bool>();
        query.order_.push_back(std::move(entry));
    }
    return query;
}

bool LobbyQuery::Passes(const LobbyRecord& lobby) const {
    for (const auto& filter : filters_) {
        int c = 0;
        if (IsNumberField(filter.field)) {
            c = Compare(NumberOf(lobby, filter.field), filter.number);
        } else {
            auto text = TextOf(lobby, filter.field);
            // A missing or member-only entry differs from every value, so it passes NE and fails
            // the other ops. The caller is not known here, so this holds for members too.
            if (!text) {
                if (filter.op != Op::kNe) {
                    return false;
                }
                continue;
            }
            c = Compare(*text, filter.text);
        }
        bool pass = false;
        switch (filter.op) {
            case Op::kEq:
                pass = c == 0;
                break;
            case Op::kNe:
                pass = c != 0;
                break;
            case Op::kLt:
                pass = c < 0;
                break;
            case Op::kLe:
                pass = c <= 0;
                break;
            case Op::kGt:
                pass = c > 0;
                break;
            case Op::kGe:
                pass = c >= 0;
                break;
        }
        if (!pass) {
            return false;
        }
    }
    return true;
}

std::vector<LobbyRecord> LobbyQuery::Apply(std::vector<LobbyRecord> lobbies) const {
    std::vector<LobbyRecord> chosen;
    for (std::size_t i : Select(lobbies)) {
        // Select has finished before the first move and returns each index once, so no lobby is
        // read or moved after being emptied.
        chosen.push_back(std::move(lobbies[i]));
    }
    return chosen;
}

std::vector<std::size_t> LobbyQuery::Select(const std::vector<LobbyRecord>& lobbies) const {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < lobbies.size(); ++i) {
        if (Passes(lobbies[i])) {
            chosen.push_back(i);
        }
    }
    // The indexes start in list order and the sort is stable, so ties stay oldest first:
    // maxPlayers 4, 8, 4 in descending order gives indexes 1, 0, 2. Later orders matter only while
    // the earlier ones tie.
    std::stable_sort(chosen.begin(), chosen.end(), [&](std::size_t i, std::size_t j) {
        const LobbyRecord& a = lobbies[i];
        const LobbyRecord& b = lobbies[j];
        for (const auto& order : order_) {
            int c = 0;
            if (IsNumberField(order.field)) {
                c = Compare(NumberOf(a, order.field), NumberOf(b, order.field));
            } else if (order.field == "created") {
                c = Compare(a.created_ms, b.created_ms);
            } else {
                c = Compare(a.name, b.name);
            }
            if (c != 0) {
                return order.asc ? c < 0 : c > 0;
            }
        }
        return false;
    });
    // Cutting before the sort would keep the oldest matches rather than the first ones in the
    // query's order.
    if (chosen.size() > static_cast<std::size_t>(count_)) {
        chosen.resize(static_cast<std::size_t>(count_));
    }
    return chosen;
}

}  // namespace talver::services
