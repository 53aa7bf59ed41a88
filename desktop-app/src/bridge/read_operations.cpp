/*
 * Turns each operation into one daemon request, or a paged series of them, after checking the ids,
 * cursors and numbers the caller put in. Whole lists go through fetch_all_pages and single reads
 * through runtime_get, while operations that are not plain reads call guarded_request themselves
 * with POST or PUT. For the lists and the history, the call's `snapshot` decides whether the read
 * is a local one. Reading the unread state also refreshes the desktop's unread cache, which is
 * kept per session revision.
 */
#include "bridge/read_operations.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "bridge/error_replies.hpp"
#include "bridge/field_checks.hpp"
#include "bridge/paged_lists.hpp"
#include "client/daemon_request.hpp"

namespace orvek {

namespace asio = boost::asio;

namespace {

// Holds `call` by reference while it waits, so the caller must await it with its own `call` still
// alive, as the operations below do. The context is not moved from and stays usable afterwards.
asio::awaitable<OpResult> runtime_get(const SignedInCall& call, std::string path, bool local_read) {
    co_return co_await guarded_request(call.context, "GET", std::move(path), std::nullopt,
                                       local_read, std::nullopt);
}

// Failures after which the session the count was read for is gone.
bool says_session_gone(const ErrorReply& failure) {
    switch (failure.status) {
        case 401:
        case 403:
        case 404:
        case 410:
            return true;
        // A 503 counts only with this code; any other 503 leaves the cached count in place.
        case 503:
            return failure.code == "revocation_unconfirmed";
        default:
            return false;
    }
}

// The count an unread answer gives: a non-negative integer "unread_count"
// (capped at the largest 32-bit count), else a boolean "unread" as 1 or 0.
std::optional<std::uint32_t> unread_count_of(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    // A count that is negative, a fraction or text does not end the search: the "unread" flag is
    // tried next.
    if (const auto count = answer.find("unread_count");
        count != answer.end() && count->is_number_unsigned()) {
        // The minimum is taken in 64 bits, before the cast: 5000000000 becomes 4294967295, where a
        // bare cast would wrap to 705032704.
        constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
        return static_cast<std::uint32_t>(std::min(count->get<std::uint64_t>(), kLargest));
    }
    if (const auto flag = answer.find("unread"); flag != answer.end() && flag->is_boolean()) {
        return flag->get<bool>() ? 1U : 0U;
    }
    return std::nullopt;
}

}  // namespace

// Brings the cache in line with one unread answer, under its lock throughout. A failure clears it
// only when the session is gone and the cached count belongs to that same revision, so a late
// failure of an old session cannot wipe the count of a newer one. Other failures, and an answer
// without a usable count, keep what is there.
void update_unread_cache(Desktop& desktop, const std::string& revision,
                         const DaemonResult& answer) {
    auto cache = desktop.unread_cache.lock();
    if (!answer) {
        if (says_session_gone(answer.error()) && *cache && (*cache)->revision == revision) {
            cache->reset();
        }
        return;
    }
    // Replaces the entry whatever revision it had; readers compare the stored revision before they
    // use the count.
    if (const auto count = unread_count_of(*answer)) *cache = UnreadCache{revision, *count};
}

asio::awaitable<OpResult> sync(SignedInCall call) {
    co_return co_await guarded_request(call.context, "POST", "/local/v1/sync", std::nullopt, false,
                                       std::nullopt);
}

// Without an id this is the whole list, read locally when `snapshot` is set. With an id it is one
// topic, and `snapshot` has no say.
asio::awaitable<OpResult> topics(SignedInCall call, Operation::Topics payload) {
    if (!payload.id) {
        co_return co_await fetch_all_pages(std::move(call.context), std::string(kTopicListPath),
                                           call.snapshot, false);
    }
    auto path = room_path(RoomKind::Topic, *payload.id);
    if (!path) co_return std::unexpected(std::move(path.error()));
    co_return co_await runtime_get(call, std::move(*path), false);
}

asio::awaitable<OpResult> dms(SignedInCall call) {
    co_return co_await fetch_all_pages(std::move(call.context), std::string(kDmListPath),
                                       call.snapshot, false);
}

asio::awaitable<OpResult> contacts(SignedInCall call) {
    co_return co_await fetch_all_pages(std::move(call.context), std::string(kContactListPath),
                                       call.snapshot, false);
}

// Unlike the other lists, this one drops "subscription" from each item before the page sees it.
asio::awaitable<OpResult> devices(SignedInCall call) {
    co_return co_await fetch_all_pages(std::move(call.context), std::string(kDeviceListPath),
                                       call.snapshot, true);
}

asio::awaitable<OpResult> unread(SignedInCall call) {
    auto answer = co_await runtime_get(call, "/local/v1/unread", true);
    // Runs for failures too, since some of them must clear the cache; the answer itself is then
    // passed on unchanged.
    update_unread_cache(call.desktop, call.context.revision, answer);
    co_return answer;
}

asio::awaitable<OpResult> inbox(SignedInCall call, Operation::Inbox payload) {
    std::string path(kInboxPath);
    if (payload.cursor) {
        if (auto checked = check_inbox_cursor(*payload.cursor); !checked) {
            co_return std::unexpected(std::move(checked.error()));
        }
        // Joined with "&", so kInboxPath must already carry a query.
        path += "&" + form_pair("cursor", *payload.cursor);
    }
    co_return co_await runtime_get(call, std::move(path), false);
}

asio::awaitable<OpResult> preparations(SignedInCall call, Operation::Preparations payload) {
    // The id goes into the path as it stands, without escaping, so this check has to come before
    // the path is put together.
    if (auto checked = check_id(payload.id, kConversationPrefix); !checked) {
        co_return std::unexpected(std::move(checked.error()));
    }
    co_return co_await runtime_get(call, "/v1/conversations/" + payload.id + "/reply-preparations",
                                   false);
}

// The query grows in steps on top of the room path. A live topic read ends in
// "?latest=true&limit=50&include_presence=true"; every other read stops after the limit.
asio::awaitable<OpResult> history(SignedInCall call, Operation::History payload) {
    auto path = room_path(payload.kind, payload.id);
    if (!path) co_return std::unexpected(std::move(path.error()));
    *path += "/messages?latest=true&limit=50";
    // Presence is live data: neither a direct conversation nor a read from
    // the runtime's cache asks for it.
    if (payload.kind == RoomKind::Topic && !call.snapshot) *path += "&include_presence=true";
    const bool local_read = call.snapshot;
    co_return co_await runtime_get(call, std::move(*path), local_read);
}

asio::awaitable<OpResult> mentions(SignedInCall call, Operation::Mentions payload) {
    if (auto checked = check_mention_query(payload.query); !checked) {
        co_return std::unexpected(std::move(checked.error()));
    }
    auto path = room_path(RoomKind::Topic, payload.id);
    // The query is text typed by a user, so form_pair encodes it; pasted in raw, an "&" in it
    // would start another parameter.
    if (!path) co_return std::unexpected(std::move(path.error()));
    *path += "/mentions?" + form_pair("q", payload.query) + "&limit=5";
    co_return co_await runtime_get(call, std::move(*path), false);
}

asio::awaitable<OpResult> start_dm(SignedInCall call, Operation::StartDm payload) {
    // Checked first because the id becomes the last part of the path below.
    if (auto checked = check_agent_id(payload.agent_id); !checked) {
        co_return std::unexpected(std::move(checked.error()));
    }
    co_return co_await guarded_request(call.context, "PUT", "/v1/dm/agents/" + payload.agent_id,
                                       std::nullopt, false, std::nullopt);
}

// Both the sequence and the id must pass before anything is sent; with both wrong, the caller gets
// the error for the sequence.
asio::awaitable<OpResult> mark_read(SignedInCall call, Operation::Read payload) {
    if (auto checked = check_read_sequence(payload.sequence); !checked) {
        co_return std::unexpected(std::move(checked.error()));
    }
    if (auto checked = check_id(payload.id, kConversationPrefix); !checked) {
        co_return std::unexpected(std::move(checked.error()));
    }
    nlohmann::json body = nlohmann::json::object();
    body["sequence"] = payload.sequence;
    co_return co_await guarded_request(call.context, "PUT",
                                       "/v1/conversations/" + payload.id + "/read", std::move(body),
                                       false, std::nullopt);
}

}  // namespace orvek
