/*
 * Turns the JSON form of a scenario into a Scenario and finds the scripted answer for a request.
 * read_scenario hands each section to a reader of its own, and those share the small checks for
 * strings, integers and member names. The first failure ends the reading and travels up unchanged
 * as a text that begins with the place of the fault. The lookups at the end work on the finished
 * Scenario, whether it was read here or built directly, and change nothing in it.
 */
#include "fake-runtime/scenario.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace orvek::fake {
namespace {

using nlohmann::json;
using Error = std::unexpected<std::string>;

// The result converts to a failed std::expected of any value type, so readers with different
// results can return it directly. Callers extend `where` on the way down, which gives messages
// such as "routes[0].answers[1].status: expected 0 to 999".
Error error(const std::string& where, const std::string& what) {
    return Error(where + ": " + what);
}

// An unknown name is a failure, so a misspelled member does not silently leave a default in force.
// The object test matters to the callers too: they look members up by name afterwards without
// testing the type again.
std::expected<void, std::string> only_members(const json& object, const std::string& where,
                                              const std::set<std::string>& allowed) {
    if (!object.is_object()) return error(where, "expected an object");
    for (const auto& [key, value] : object.items()) {
        if (!allowed.contains(key)) return error(where, "unknown member \"" + key + "\"");
    }
    return {};
}

std::expected<std::string, std::string> text(const json& value, const std::string& where) {
    if (!value.is_string()) return error(where, "expected a string");
    return value.get<std::string>();
}

std::expected<long long, std::string> integer(const json& value, const std::string& where) {
    // True for signed and unsigned integers, but not for a floating-point number such as 3.0.
    if (!value.is_number_integer()) return error(where, "expected an integer");
    return value.get<long long>();
}

// false: no header; a string: one header; an array of strings: one each.
std::expected<std::vector<std::string>, std::string> header_values(const json& value,
                                                                   const std::string& where) {
    // Only false is taken here; true falls through to the failure below. An empty array gives the
    // same empty list as false.
    if (value.is_boolean() && !value.get<bool>()) return std::vector<std::string>{};
    if (value.is_string()) return std::vector<std::string>{value.get<std::string>()};
    if (!value.is_array()) return error(where, "expected false, a string or an array of strings");
    std::vector<std::string> values;
    for (const auto& element : value) {
        auto one = text(element, where);
        if (!one) return Error(one.error());
        values.push_back(*one);
    }
    return values;
}

std::expected<Delivery, std::string> delivery(const json& value, const std::string& where) {
    auto name = text(value, where);
    if (!name) return Error(name.error());
    if (*name == "answer") return Delivery::Answer;
    if (*name == "close_after_answer") return Delivery::CloseAfterAnswer;
    if (*name == "close_before_answer") return Delivery::CloseBeforeAnswer;
    if (*name == "no_answer") return Delivery::NoAnswer;
    if (*name == "truncated_body") return Delivery::TruncatedBody;
    return error(where, "unknown delivery \"" + *name + "\"");
}

// Used both as the list of allowed names and as the filter in read_answer_members. A new member
// needs an entry here and a branch there: with the entry alone it would be accepted and have no
// effect.
const std::set<std::string> kAnswerMembers = {
    "status", "protocol_header",   "actor",    "error_code", "headers", "json",
    "body",   "json_string_bytes", "delay_ms", "hold",       "delivery"};

// Reads the answer members of `object` into `answer` (members it lacks keep
// their value), ignoring the members listed in `others`.
std::expected<void, std::string> read_answer_members(const json& object, const std::string& where,
                                                     Answer& answer) {
    for (const auto& [key, value] : object.items()) {
        // For the identity this passes over members such as "pid", which share the object with the
        // answer's. Unknown names have been refused by only_members before this runs.
        if (!kAnswerMembers.contains(key)) continue;
        const std::string at = where + "." + key;
        if (key == "status") {
            auto status = integer(value, at);
            if (!status) return Error(status.error());
            // Checked before the cast, which would turn -1 into a huge unsigned status.
            if (*status < 0 || *status > 999) return error(at, "expected 0 to 999");
            answer.status = static_cast<unsigned>(*status);
        } else if (key == "protocol_header") {
            auto values = header_values(value, at);
            if (!values) return Error(values.error());
            answer.protocol_header = *values;
        } else if (key == "actor") {
            auto values = header_values(value, at);
            if (!values) return Error(values.error());
            // With false this stores an empty list, which is not the same as leaving the member
            // out: the optional then holds a value, so the default for a missing actor does not
            // apply.
            answer.actor_header = *values;
        } else if (key == "error_code") {
            auto code = text(value, at);
            if (!code) return Error(code.error());
            answer.error_code = *code;
        } else if (key == "headers") {
            if (!value.is_array()) return error(at, "expected an array of [name, value] pairs");
            for (const auto& pair : value) {
                if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() ||
                    !pair[1].is_string()) {
                    return error(at, "expected an array of [name, value] pairs");
                }
                // Pairs are appended in the order of the array, and a name may occur more than
                // once.
                answer.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
            }
        } else if (key == "json") {
            answer.json = value;
        } else if (key == "body") {
            auto body = text(value, at);
            if (!body) return Error(body.error());
            answer.raw_body = *body;
        } else if (key == "json_string_bytes") {
            auto bytes = integer(value, at);
            if (!bytes) return Error(bytes.error());
            if (*bytes < 2) return error(at, "expected at least 2");
            // Shares raw_body with "body". The JSON library walks an object's members in sorted
            // order, so when both are given this one is read later and wins.
            answer.raw_body = json_string_of_size(static_cast<std::size_t>(*bytes));
        } else if (key == "delay_ms") {
            auto delay = integer(value, at);
            if (!delay) return Error(delay.error());
            if (*delay < 0) return error(at, "expected a non-negative integer");
            answer.delay = std::chrono::milliseconds(*delay);
        } else if (key == "hold") {
            auto name = text(value, at);
            if (!name) return Error(name.error());
            answer.hold = *name;
        } else if (key == "delivery") {
            auto how = delivery(value, at);
            if (!how) return Error(how.error());
            answer.delivery = *how;
        }
    }
    return {};
}

std::expected<Answer, std::string> read_answer(const json& object, const std::string& where,
                                               Answer answer = {}) {
    // The names are checked before any value is read, so an unknown member is reported ahead of a
    // bad value.
    if (auto checked = only_members(object, where, kAnswerMembers); !checked) {
        return Error(checked.error());
    }
    if (auto read = read_answer_members(object, where, answer); !read) return Error(read.error());
    return answer;
}

// The identity is one flat object that mixes the answer's members with six of its own. The allowed
// names are therefore a copy of kAnswerMembers with those six added, and the two groups are read
// in separate steps.
std::expected<Identity, std::string> read_identity(const json& object) {
    std::set<std::string> allowed = kAnswerMembers;
    allowed.insert({"pid", "pid_offset", "protocol", "instance", "version", "omit"});
    if (auto checked = only_members(object, "identity", allowed); !checked) {
        return Error(checked.error());
    }
    Identity identity;
    if (auto read = read_answer_members(object, "identity", identity.answer); !read) {
        return Error(read.error());
    }
    // "self" means the same as leaving the member out: identity.pid stays none and identity_body
    // works the number out. Other values are kept without a type check, so a scenario can send a
    // string as the pid. The contains test must come first, because looking up a missing key in a
    // const JSON object is undefined.
    if (object.contains("pid") && object["pid"] != "self") identity.pid = object["pid"];
    if (object.contains("pid_offset")) {
        auto offset = integer(object["pid_offset"], "identity.pid_offset");
        if (!offset) return Error(offset.error());
        identity.pid_offset = *offset;
    }
    // Like "pid", these three are taken as they are, whatever their JSON type.
    if (object.contains("protocol")) identity.protocol = object["protocol"];
    if (object.contains("instance")) identity.instance = object["instance"];
    if (object.contains("version")) identity.version = object["version"];
    if (object.contains("omit")) {
        // Borrows the header form: false for no names, a string for one, an array for several.
        auto names = header_values(object["omit"], "identity.omit");
        if (!names) return Error(names.error());
        identity.omit = *names;
    }
    return identity;
}

// Without "method" the route keeps "*" and takes every method. "path" and "target" may both be
// given, and then both have to match.
std::expected<Route, std::string> read_route(const json& object, const std::string& where) {
    if (auto checked =
            only_members(object, where, {"method", "path", "target", "answer", "answers"});
        !checked) {
        return Error(checked.error());
    }
    Route route;
    if (object.contains("method")) {
        auto method = text(object["method"], where + ".method");
        if (!method) return Error(method.error());
        route.method = *method;
    }
    if (object.contains("path")) {
        auto path = text(object["path"], where + ".path");
        if (!path) return Error(path.error());
        route.path = *path;
    }
    if (object.contains("target")) {
        auto target = text(object["target"], where + ".target");
        if (!target) return Error(target.error());
        route.target = *target;
    }
    // route_matches treats a missing path or target as no restriction, so a route with neither
    // would take every target.
    if (!route.path && !route.target) return error(where, "needs \"path\" or \"target\"");
    if (object.contains("answer")) {
        auto answer = read_answer(object["answer"], where + ".answer");
        if (!answer) return Error(answer.error());
        route.answers.push_back(std::move(*answer));
    }
    // "answer" and "answers" may stand together; the single answer then comes first in the
    // sequence.
    if (object.contains("answers")) {
        const json& answers = object["answers"];
        if (!answers.is_array()) return error(where + ".answers", "expected an array");
        for (std::size_t i = 0; i < answers.size(); ++i) {
            auto answer = read_answer(answers[i], where + ".answers[" + std::to_string(i) + "]");
            if (!answer) return Error(answer.error());
            route.answers.push_back(std::move(*answer));
        }
    }
    // scripted_answer takes the front of this list without a test, so a route must never be stored
    // without an answer. A Route built directly has to keep the same rule.
    if (route.answers.empty()) return error(where, "needs \"answer\" or a non-empty \"answers\"");
    return route;
}

// A string is read as octal, so "0600" gives 384. A number is taken at its plain value, since JSON
// has no octal form: 384 means 0600, while 600 would mean 01130.
std::expected<mode_t, std::string> socket_mode(const json& value) {
    if (value.is_string()) {
        const auto text = value.get<std::string>();
        try {
            std::size_t used = 0;
            const auto mode = std::stoul(text, &used, 8);
            // stoul stops at the first character that is no octal digit, so the count of used
            // characters is what refuses "06x0" or "0800". It throws when there is no digit at all
            // or the number is too large; the empty handler lets both reach the common failure
            // below.
            if (used == text.size() && mode <= 07777) return static_cast<mode_t>(mode);
        } catch (const std::exception&) {
        }
    } else if (value.is_number_unsigned() && value.get<unsigned long>() <= 07777) {
        return static_cast<mode_t>(value.get<unsigned long>());
    }
    return error("socket_mode", "expected an octal string such as \"0600\"");
}

std::expected<std::vector<AgentReply>, std::string> read_agent_replies(const json& value) {
    if (!value.is_array()) return error("agent_replies", "expected an array");
    std::vector<AgentReply> replies;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string where = "agent_replies[" + std::to_string(i) + "]";
        const json& entry = value[i];
        if (auto checked = only_members(entry, where, {"message_id", "agent_id", "text"});
            !checked) {
            return Error(checked.error());
        }
        AgentReply reply;
        // Each name is paired with a pointer into `reply`, so one loop body reads and checks all
        // three fields.
        for (auto [name, field] :
             {std::pair{"message_id", &reply.message_id}, std::pair{"agent_id", &reply.agent_id},
              std::pair{"text", &reply.text}}) {
            // A missing member is read as null, which text refuses. All three are therefore
            // required, and leaving one out is reported as "expected a string". An empty string is
            // accepted.
            auto member = text(entry.contains(name) ? entry[name] : json(), where + "." + name);
            if (!member) return Error(member.error());
            *field = std::move(*member);
        }
        replies.push_back(std::move(reply));
    }
    return replies;
}

}  // namespace

// Members left out keep the defaults of Scenario, so {} is a complete scenario. On a failure the
// partly filled Scenario is dropped and the caller gets only the message; main relies on this at a
// reload and goes on serving the scenario it has.
std::expected<Scenario, std::string> read_scenario(const json& value) {
    if (auto checked = only_members(value, "scenario",
                                    {"identity", "routes", "default", "socket_mode", "backlog",
                                     "paused", "living", "agent_replies"});
        !checked) {
        return Error(checked.error());
    }
    Scenario scenario;
    if (value.contains("identity")) {
        auto identity = read_identity(value["identity"]);
        if (!identity) return Error(identity.error());
        scenario.identity = std::move(*identity);
    }
    if (value.contains("routes")) {
        const json& routes = value["routes"];
        if (!routes.is_array()) return error("routes", "expected an array");
        for (std::size_t i = 0; i < routes.size(); ++i) {
            auto route = read_route(routes[i], "routes[" + std::to_string(i) + "]");
            if (!route) return Error(route.error());
            // The order of the array is kept because the first matching route answers.
            scenario.routes.push_back(std::move(*route));
        }
    }
    if (value.contains("default")) {
        // Starts from a plain Answer, not from the 404 that Scenario holds by default: {"json": 1}
        // becomes a 200 without an error code unless the scenario sets these itself.
        auto fallback = read_answer(value["default"], "default");
        if (!fallback) return Error(fallback.error());
        scenario.fallback = std::move(*fallback);
    }
    if (value.contains("socket_mode")) {
        auto mode = socket_mode(value["socket_mode"]);
        if (!mode) return Error(mode.error());
        scenario.socket_mode = *mode;
    }
    if (value.contains("backlog")) {
        auto backlog = integer(value["backlog"], "backlog");
        if (!backlog) return Error(backlog.error());
        // The range test also makes the narrowing to int below lossless.
        if (*backlog < 0 || *backlog > 4096) return error("backlog", "expected 0 to 4096");
        scenario.backlog = static_cast<int>(*backlog);
    }
    if (value.contains("paused")) {
        if (!value["paused"].is_boolean()) return error("paused", "expected a boolean");
        scenario.paused = value["paused"].get<bool>();
    }
    if (value.contains("living")) {
        if (!value["living"].is_boolean()) return error("living", "expected a boolean");
        scenario.living = value["living"].get<bool>();
    }
    if (value.contains("agent_replies")) {
        auto replies = read_agent_replies(value["agent_replies"]);
        if (!replies) return Error(replies.error());
        scenario.agent_replies = std::move(*replies);
    }
    return scenario;
}

// The sizes are compared first because this form of std::equal reads as many characters from `b`
// as `a` has. The casts are needed since tolower does not allow negative values.
bool same_header_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The three conditions must hold together. For a request to "/v1/dm?limit=5", the path "/v1/dm"
// matches and the target "/v1/dm" does not, because a target is compared with its query. Methods
// compare with regard to case.
bool route_matches(const Route& route, std::string_view method, std::string_view target) {
    if (route.method != "*" && route.method != method) return false;
    if (route.target && *route.target != target) return false;
    return !route.path || *route.path == target.substr(0, target.find('?'));
}

// The first match wins, so a narrow route has to stand before a wider one that covers it. The
// pointer leads into scenario.routes and is invalid once that list changes or the scenario is
// replaced.
const Route* scripted_route(const Scenario& scenario, std::string_view method,
                            std::string_view target) {
    for (const Route& route : scenario.routes) {
        if (route_matches(route, method, target)) return &route;
    }
    return nullptr;
}

const Answer* scripted_answer(const Scenario& scenario, std::string_view method,
                              std::string_view target) {
    const Route* route = scripted_route(scenario, method, target);
    return route == nullptr ? nullptr : &route->answers.front();
}

json identity_body(const Identity& identity, pid_t pid) {
    json body = json::object();
    // A given pid is used as it is and the offset is then ignored. Otherwise pid 4242 with an
    // offset of 1 gives 4243.
    body["pid"] =
        identity.pid ? *identity.pid : json(static_cast<long long>(pid) + identity.pid_offset);
    body["protocol"] = identity.protocol;
    body["instance"] = identity.instance;
    body["version"] = identity.version;
    // Runs after the members are set, since it removes them again. A name the body does not have
    // is passed over.
    for (const auto& name : identity.omit) body.erase(name);
    return body;
}

std::string json_string_of_size(std::size_t bytes) {
    // Room for two characters at least, so that the opening and closing quotes do not fall on the
    // same one. A size of 5 gives three letters between the quotes.
    std::string text(bytes < 2 ? 2 : bytes, 'a');
    text.front() = '"';
    text.back() = '"';
    return text;
}

}  // namespace orvek::fake
