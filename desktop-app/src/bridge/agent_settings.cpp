/*
 * Reads, edits, hides and removes local agents through guarded requests to the runtime. The three
 * changing operations first turn the agent id into a path with `agent_path`, and a malformed id is
 * answered as an invalid request before anything is sent. Saving also checks the new settings and
 * the ones the edit started from. Reading needs no id, but may take two requests in a row.
 */
#include "bridge/agent_settings.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/error_replies.hpp"
#include "bridge/field_checks.hpp"
#include "client/daemon_request.hpp"
#include "model/writers.hpp"

namespace orvek {

namespace asio = boost::asio;

namespace {

using nlohmann::json;

constexpr std::string_view kAgentsPath = "/local/v1/agents";
constexpr std::string_view kInspectorPath = "/local/v1/agents/inspector";

// U8_NEXT moves `offset` past each character itself, which is why the loop has no step. A
// malformed sequence yields a negative value and is skipped, so "12 é" is accepted on reaching "é"
// and "12 !" is not.
bool has_alphabetic_character(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 character = 0;
        U8_NEXT(bytes, offset, length, character);
        if (character >= 0 && u_hasBinaryProperty(character, UCHAR_ALPHABETIC)) return true;
    }
    return false;
}

// The limit counts characters, not bytes: 500 times "é" is 1000 bytes and still fits. An empty
// introduction is allowed, but one of digits alone, such as "2024", is refused.
bool is_introduction(std::string_view introduction) {
    if (count_characters(introduction) > kMaxIntroductionCharacters) return false;
    if (has_control_character(introduction)) return false;
    return introduction.empty() || has_alphabetic_character(introduction);
}

// "/local/v1/agents/{id}" for an agent connection id; none otherwise.
std::optional<std::string> agent_path(std::string_view id) {
    // Past the prefix an accepted id has exactly 32 lowercase hex digits, so it can be appended
    // unencoded: those digits cannot add a path segment or a query.
    if (!check_agent_id(id)) return std::nullopt;
    std::string path(kAgentsPath);
    path.push_back('/');
    path.append(id);
    return path;
}

// Status and code must both match. A 404 with another code, like any other failure, does not start
// the fallback in `settings` and goes back to the caller.
bool is_not_found(const DaemonResult& answer) {
    return !answer && answer.error().status == 404 && answer.error().code == "not_found";
}

}  // namespace

bool check_agent_settings(const AgentSettings& settings) {
    // The name is limited in bytes, unlike the introduction: 80 bytes hold 80 ASCII letters but
    // only 40 of "é".
    return is_plain_line(settings.name, kMaxAgentNameBytes) &&
           is_introduction(settings.introduction) &&
           settings.contextMessages <= kMaxContextMessages;
}

asio::awaitable<OpResult> settings(SignedInCall call) {
    // The context is not moved here, since the fallback request below still needs it.
    auto answer = co_await guarded_request(call.context, "GET", std::string(kInspectorPath),
                                           std::nullopt, false, std::nullopt);
    // A runtime that predates the inspector answers its plain list instead.
    if (!is_not_found(answer)) co_return answer;
    co_return co_await guarded_request(std::move(call.context), "GET", std::string(kAgentsPath),
                                       std::nullopt, false, std::nullopt);
}

asio::awaitable<OpResult> save_settings(SignedInCall call, Operation::SaveSettings payload) {
    auto path = agent_path(payload.id);
    if (!path) co_return std::unexpected(invalid_request_reply());
    if (!check_agent_settings(payload.settings) || !check_agent_settings(payload.expected)) {
        co_return std::unexpected(invalid_request_reply());
    }
    // The runtime refuses the edit when the stored settings are no longer
    // the ones it started from.
    json body = write_agent_settings(payload.settings);
    // The new settings stay at the top level of the body and the old ones are nested beside them
    // under one key.
    body["expected"] = write_agent_settings(payload.expected);
    co_return co_await guarded_request(std::move(call.context), "PUT", std::move(*path),
                                       std::move(body), false, std::nullopt);
}

asio::awaitable<OpResult> hide_agent(SignedInCall call, Operation::HideAgent payload) {
    auto path = agent_path(payload.id);
    if (!path) co_return std::unexpected(invalid_request_reply());
    path->append("/hide");
    co_return co_await guarded_request(std::move(call.context), "POST", std::move(*path),
                                       std::nullopt, false, std::nullopt);
}

asio::awaitable<OpResult> remove_agent(SignedInCall call, Operation::RemoveAgent payload) {
    auto path = agent_path(payload.id);
    if (!path) co_return std::unexpected(invalid_request_reply());
    co_return co_await guarded_request(std::move(call.context), "DELETE", std::move(*path),
                                       std::nullopt, false, std::nullopt);
}

}  // namespace orvek
