#pragma once

// What the fake local runtime answers: the identity answer, scripted answers
// per method and path (single answers or sequences), a default answer, and
// the ways it can misbehave. The JSON form is described in README.md; tests
// may also build a `Scenario` directly.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvek::fake {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Header names compare without regard to case.
bool same_header_name(std::string_view a, std::string_view b);

// How an answer leaves the fake.
enum class Delivery {
    Answer,             // a complete answer
    CloseAfterAnswer,   // the answer with "Connection: close", then the socket closes
    CloseBeforeAnswer,  // the socket closes without a word
    NoAnswer,           // nothing is sent; the fake waits for the client to hang up
    TruncatedBody,      // the head promises the whole body, half of it arrives, then close
};

struct Answer {
    unsigned status = 200;
    // x-quendral-daemon-protocol values, one header each ({} leaves it out).
    std::vector<std::string> protocol_header{"1"};
    // x-quendral-actor values; none means: "human" when the request carried
    // "x-quendral-expect-actor: human", else no header.
    std::optional<std::vector<std::string>> actor_header;
    std::optional<std::string> error_code;  // x-quendral-error-code
    HeaderList headers;                     // further headers, in this order
    // The body: a JSON value (sent compact with Content-Type
    // application/json), raw bytes, or none.
    std::optional<nlohmann::json> json;
    std::optional<std::string> raw_body;
    std::chrono::milliseconds delay{0};
    std::optional<std::string> hold;  // waits until the test releases this name
    Delivery delivery = Delivery::Answer;
};

// The identity answer to GET /local/v1/info.
struct Identity {
    // The body's members; `pid` none means the fake's own process id plus
    // `pid_offset`. Members named in `omit` are left out.
    std::optional<nlohmann::json> pid;
    long long pid_offset = 0;
    nlohmann::json protocol = 1;
    nlohmann::json instance = "fake-runtime";
    nlohmann::json version = "0.1.40";
    std::vector<std::string> omit;
    // Status, headers, misbehaviour; a `json` or `raw_body` here replaces the
    // body built from the members above.
    Answer answer;
};

// 404 with "x-quendral-error-code: not_found", what a route nobody scripted gets.
inline Answer not_found_answer() {
    Answer answer;
    answer.status = 404;
    answer.error_code = "not_found";
    return answer;
}

struct Route {
    std::string method = "*";           // "*" matches every method
    std::optional<std::string> path;    // the target without its query
    std::optional<std::string> target;  // the whole target, query included
    // Each request takes the next answer; the last one repeats.
    std::vector<Answer> answers;
};

// In living mode, what an agent posts when its preparation of a reply to a
// message ends (living_rooms.hpp). A preparation without one expires instead.
struct AgentReply {
    std::string message_id;  // the message replied to
    std::string agent_id;
    std::string text;
};

struct Scenario {
    Identity identity;
    std::vector<Route> routes;  // the first matching route answers
    Answer fallback = not_found_answer();
    mode_t socket_mode = 0600;
    int backlog = 64;
    bool paused = false;  // accept no connection until resumed
    // Living mode: the fake keeps what is written and answers like the
    // service (living_demo.hpp); the routes give it its starting data and
    // answer everything it does not keep.
    bool living = false;
    std::vector<AgentReply> agent_replies;
};

// Whether `route` answers a request with this method and target.
bool route_matches(const Route& route, std::string_view method, std::string_view target);

// The route that answers a request with this method and target, or none.
const Route* scripted_route(const Scenario& scenario, std::string_view method,
                            std::string_view target);

// The answer the script gives first to a request with this method and
// target (its route's first answer), or none when no route matches. Route
// sequences are not advanced.
const Answer* scripted_answer(const Scenario& scenario, std::string_view method,
                              std::string_view target);

// Reads a scenario from its JSON form; the failure names the offending member.
std::expected<Scenario, std::string> read_scenario(const nlohmann::json& value);

// The JSON body of an identity answer for a server running as `pid`.
nlohmann::json identity_body(const Identity& identity, pid_t pid);

// A JSON string of exactly `bytes` bytes of text (quotes included, so at
// least 2), for answers at and over the body limit.
std::string json_string_of_size(std::size_t bytes);

}  // namespace orvek::fake
