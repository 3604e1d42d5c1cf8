// Bounded fuzzing of the API in process: mutated and random bodies on every route never crash
// it, never make it fail inside (500) and are refused with an error the caller can read; the
// refusals are counted in the metrics.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "services/api/Api.h"
#include "services/metrics/Metrics.h"
#include "services/store/MemoryStore.h"

namespace talver::services {
namespace {

using nlohmann::json;

// Starting bodies for the mutations. The test also uses entries 0 and 3 by index as its valid
// lobby and allocation requests, so their positions matter. The last two strain the parser: deep
// nesting, a number too large for a double, an integer one below the 64-bit minimum and a lone
// surrogate, which the raw string passes on as an escape.
const char* const kSeeds[] = {
    R"({"name":"123 Anna","maxPlayers":2,"data":{"Player":{"value":"РККА","visibility":"public"},)"
    R"("RelayCode":{"value":"","visibility":"member"}}})",
    R"({"count":5,"filters":[{"field":"availableSlots","op":"GT","value":"0"}],)"
    R"("order":[{"field":"created","asc":true}]})",
    R"({"data":{"RelayCode":{"value":"ABCD2345","visibility":"member"}}})",
    R"({"maxConnections":2})",
    R"({"joinCode":"ABCDEFGH"})",
    R"([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]])",
    R"({"count":1e400,"maxPlayers":-9223372036854775809,"name":"\ud800"})",
};

class ApiFuzzTest : public ::testing::Test {
  protected:
    ApiFuzzTest() : store_(StoreTimes{}), api_(Settings(), store_, metrics_, log_) {}

    static ApiSettings Settings() {
        ApiSettings settings;
        // Lifts the rate limits far above the few thousand calls made here, which share one
        // address and mostly one token; throttled answers would hide the handlers being tested.
        settings.config.rate_per_address = 1e9;
        settings.config.rate_per_token = 1e9;
        settings.relay = {"node", "127.0.0.1", 9};
        return settings;
    }

    // Calls the API directly, with no socket. An empty token leaves the authorization field unset,
    // which is how the test signs in.
    HttpResponse Call(const std::string& method, const std::string& target, const std::string& body,
                      const std::string& token) {
        HttpRequest request;
        request.method = method;
        request.target = target;
        request.body = body;
        request.remote_address = "127.0.0.1";
        if (!token.empty()) {
            request.authorization = "Bearer " + token;
        }
        return api_.Handle(request);
    }

    // Makes 1 to 8 random edits: insert a byte, erase up to 8, overwrite one, or repeat a slice of
    // up to 31. `at` may equal the length, so inserts can append, while erase and overwrite skip
    // that position. Repeating 2 bytes at position 1 turns "abcd" into "abcbcd".
    std::string Mutate(std::string text, std::mt19937& rng) {
        std::uniform_int_distribution<int> byte(0, 255);
        int edits = std::uniform_int_distribution<int>(1, 8)(rng);
        for (int i = 0; i < edits; ++i) {
            std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
            switch (rng() % 4) {
                case 0:
                    text.insert(at, 1, static_cast<char>(byte(rng)));
                    break;
                case 1:
                    if (at < text.size()) text.erase(at, 1 + rng() % 8);
                    break;
                case 2:
                    if (at < text.size()) text[at] = static_cast<char>(byte(rng));
                    break;
                default:
                    text.insert(at, text.substr(at, rng() % 32));
                    break;
            }
        }
        return text.substr(0, 64 * 1024);
    }

    // The store, metrics and log are declared before api_ because members are built in this order
    // and api_ is constructed from them.
    MemoryStore store_;
    Metrics metrics_;
    std::ostringstream log_;
    Api api_;
};

TEST_F(ApiFuzzTest, MutatedBodiesAreRefusedCleanly) {
    // Signs in and creates a real lobby and allocation first, so that the routes below carry ids
    // that exist and requests get past the not-found checks.
    auto signed_in = json::parse(Call("POST", "/v1/auth/anonymous", "", "").body);
    std::string token = signed_in["token"];
    auto lobby = json::parse(Call("POST", "/v1/lobbies", kSeeds[0], token).body);
    std::string id = lobby["id"];
    auto allocation = json::parse(Call("POST", "/v1/relay/allocations", kSeeds[3], token).body);
    std::string aid = allocation["allocationId"];
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"POST", "/v1/lobbies"},
        {"POST", "/v1/lobbies/query"},
        {"PATCH", "/v1/lobbies/" + id},
        {"POST", "/v1/lobbies/" + id + "/join"},
        {"POST", "/v1/lobbies/" + id + "/heartbeat"},
        {"POST", "/v1/relay/allocations"},
        {"GET", "/v1/relay/allocations/" + aid + "/joincode"},
        {"POST", "/v1/relay/join"},
        {"POST", "/v1/auth/anonymous"},
        {"GET", "/v1/lobbies/" + std::string(200, 'x')},
    };
    // The fixed seed repeats the same sequence of draws on each run, which helps to reproduce a
    // failure.
    std::mt19937 rng(20261224);
    // Statuses a handled request may end with. 500 is left out on purpose, and so are 429 and 503,
    // so throttling or a store failure also fails the test.
    const std::set<int> expected = {200, 201, 204, 400, 401, 403, 404, 405, 409};
    for (int i = 0; i < 4000; ++i) {
        const auto& [method, target] = routes[rng() % routes.size()];
        std::string body;
        // About one body in five is pure noise of 0 to 511 bytes; the others are mutated seeds,
        // which stay close enough to valid JSON to reach the checks behind the parser.
        if (rng() % 5 == 0) {
            body.resize(rng() % 512);
            for (char& c : body) {
                c = static_cast<char>(rng());
            }
        } else {
            body = Mutate(kSeeds[rng() % std::size(kSeeds)], rng);
        }
        // About one call in ten carries a damaged token, to exercise the authorization path; the
        // rest must get past it to reach the handlers.
        std::string who = rng() % 10 == 0 ? Mutate(token, rng) : token;
        HttpResponse answer = Call(method, target, body, who);
        ASSERT_TRUE(expected.count(answer.status) == 1)
            << answer.status << " for " << method << " " << target << " " << json(body).dump();
        if (answer.status >= 400) {
            // A refusal must itself be valid JSON, as parse throws otherwise, and must repeat the
            // HTTP status in error.code.
            auto error = json::parse(answer.body);
            ASSERT_EQ(error["error"]["code"], answer.status);
        } else if (!answer.body.empty()) {
            ASSERT_FALSE(
                json::parse(answer.body, nullptr, false).is_discarded());  // valid UTF-8 JSON out
        }
        if (answer.status == 201 && target == "/v1/lobbies") {
            // The fuzzed create moved the caller into its new lobby: aim at that one.
            Call("DELETE", "/v1/lobbies/" + json::parse(answer.body)["id"].get<std::string>(), "",
                 token);
            id = json::parse(Call("POST", "/v1/lobbies", kSeeds[0], token).body)["id"];
        }
    }
    // Proves that the loop reached three separate refusal paths: text that is not JSON, JSON of
    // the wrong shape and a token that is not accepted.
    std::string text = metrics_.Render(0, 0);
    EXPECT_NE(text.find("cause=\"malformed_json\""), std::string::npos);
    EXPECT_NE(text.find("cause=\"malformed_request\""), std::string::npos);
    EXPECT_NE(text.find("cause=\"bad_token\""), std::string::npos);
    EXPECT_EQ(log_.str().find(token), std::string::npos) << "a token reached the log";
}

}  // namespace
}  // namespace talver::services
