/*
 * Changes the access an agent has to a workspace and accepts only an answer that repeats the
 * change. workspace_access_body checks every member and builds the JSON, and workspace_access
 * posts it and compares the answer with what was asked. A request that fails a check is refused
 * before anything is sent.
 */
#include "bridge/workspace_access.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "bridge/error_replies.hpp"
#include "bridge/field_checks.hpp"
#include "client/daemon_request.hpp"

namespace orvek {

namespace asio = boost::asio;

namespace {

using nlohmann::json;

constexpr std::string_view kAccessPath = "/local/v1/managed-agents/access";
constexpr std::array<std::string_view, 3> kModes{"read-only", "workspace-read", "workspace-full"};

std::unexpected<ErrorReply> refused() { return std::unexpected(invalid_request_reply()); }

// The number only when `text` is exactly how that number is written in
// decimal: digits alone, no sign, no leading zero (but "0"), in range.
std::optional<std::uint64_t> canonical_unsigned(std::string_view text) {
    // "42" gives 42 and "0" gives 0, while "042", "+42", "42 " and the empty text give none.
    if (text.empty()) return std::nullopt;
    if (text.size() > 1 && text.front() == '0') return std::nullopt;
    for (const char byte : text) {
        if (byte < '0' || byte > '9') return std::nullopt;
    }
    std::uint64_t number = 0;
    // The text is digits alone by now, so what can still fail is the range: 18446744073709551616
    // is one too large for 64 bits.
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

bool is_alias(std::string_view alias) {
    if (alias.empty() || alias.size() > kMaxWorkspaceAliasBytes) return false;
    // The first character is held to a stricter rule than the rest: "docs-2" passes, "2docs" and
    // "-docs" do not.
    if (alias.front() < 'a' || alias.front() > 'z') return false;
    for (const char byte : alias) {
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                          byte == '-' || byte == '_';
        if (!kept) return false;
    }
    return true;
}

bool is_mode(std::string_view mode) {
    for (const std::string_view known : kModes) {
        // Compared exactly, so another case or an added space makes an unknown mode.
        if (mode == known) return true;
    }
    return false;
}

}  // namespace

std::expected<json, ErrorReply> workspace_access_body(const WorkspaceChange& change) {
    if (!check_agent_id(change.id)) return refused();
    const auto revision = canonical_unsigned(change.expected_revision);
    if (!revision) return refused();
    if (!is_alias(change.alias)) return refused();
    if (!is_mode(change.mode)) return refused();

    json options = json::object();
    // Mind the names: the agent's id goes out as "connectionId", while "id" carries the alias. The
    // revision comes in as text and leaves as a number.
    options["connectionId"] = change.id;
    options["expectedRevision"] = *revision;
    options["id"] = change.alias;
    json body = json::object();
    body["mode"] = change.mode;
    body["options"] = std::move(options);
    return body;
}

asio::awaitable<OpResult> workspace_access(SignedInCall call, Operation::WorkspaceAccess payload) {
    if (call.snapshot) co_return refused();
    // Only reads the payload; its alias and mode are needed again to judge the answer.
    auto body = workspace_access_body(payload.body);
    if (!body) co_return std::unexpected(std::move(body.error()));
    auto answer =
        co_await guarded_request(std::move(call.context), "POST", std::string(kAccessPath),
                                 std::move(*body), false, std::nullopt);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    // The page shows the answer as the access the agent now has: only the
    // exact confirmation of this change is taken as one.
    const json expected = {{"id", payload.body.alias}, {"workspace_access", payload.body.mode}};
    // JSON equality covers the whole object, so a missing, different or additional member fails.
    // The request has been sent by then, so this error does not mean that the access is unchanged.
    if (*answer != expected) co_return std::unexpected(invalid_response_reply());
    co_return std::move(*answer);
}

}  // namespace orvek
