/*
 * Fetches the signed-in account and rebuilds it as a small record. `account` sends the request and
 * hands a successful answer to `reshape_account`, which checks the type, the person id and the
 * display name before it builds anything. The helpers look members up without throwing, so an
 * absent member and one of the wrong kind end in the same refusal.
 */
#include "bridge/account.hpp"

#include <optional>
#include <string>
#include <utility>

#include "bridge/error_replies.hpp"
#include "bridge/field_checks.hpp"
#include "client/daemon_request.hpp"

namespace orvek {

namespace {

using nlohmann::json;

// The member `name` of `object` when `object` is an object that has it.
const json* member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// Null stands for an absent member as well as one that is not a string. The pointer refers into
// `object` and must not outlive it.
const std::string* text_member(const json& object, const char* name) {
    const json* value = member(object, name);
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

json copied_or_null(const json& object, const char* name) {
    const json* value = member(object, name);
    return value ? *value : json(nullptr);
}

}  // namespace

std::expected<json, ErrorReply> reshape_account(const json& answer) {
    const json* actor = member(answer, "actor");
    const std::string* type = actor ? text_member(*actor, "type") : nullptr;
    if (!type || *type != "human") return std::unexpected(invalid_response_reply());
    const std::string* actor_id = text_member(*actor, "id");
    if (!actor_id || !check_id(*actor_id, kPersonPrefix)) {
        return std::unexpected(invalid_response_reply());
    }
    const json* user = member(answer, "user");
    const std::string* display_name = user ? text_member(*user, "display_name") : nullptr;
    // Trimming serves the test only: " Ann " passes and is stored with its spaces, while "   " is
    // refused.
    if (!display_name || trim_white_space(*display_name).empty()) {
        return std::unexpected(invalid_response_reply());
    }

    // Both `actor` and `user` are known to be objects here, because a text member was found in
    // each, so the dereferences below cannot meet null.
    json rebuilt = json::object();
    rebuilt["actor"] = json{{"id", *actor_id}, {"type", "human"}};
    rebuilt["user"] = json{{"avatar_url", copied_or_null(*user, "avatar_url")},
                           {"display_name", *display_name},
                           {"id", copied_or_null(*user, "id")}};
    return rebuilt;
}

boost::asio::awaitable<OpResult> account(SignedInCall call) {
    const bool snapshot = call.snapshot;
    auto answer = co_await guarded_request(std::move(call.context), "GET", "/v1/me", std::nullopt,
                                           snapshot, std::nullopt);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return reshape_account(*answer);
}

}  // namespace orvek
