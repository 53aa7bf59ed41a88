/*
 * Builds the path for reading a topic's discussion and fetches it with a single GET.
 * discussion_path first refuses combinations the chosen view does not take, then checks each given
 * value just before adding it to the query. topic_discussion sends nothing unless the whole path
 * could be built.
 */
#include "bridge/topic_discussion.hpp"

#include <string_view>
#include <utility>

#include "bridge/error_replies.hpp"
#include "bridge/field_checks.hpp"
#include "client/daemon_request.hpp"

namespace orvek {

namespace {

std::unexpected<ErrorReply> refused() { return std::unexpected(invalid_request_reply()); }

// A paging bound as the service hands it out.
bool is_bound(std::string_view bound) {
    // Only letters, digits, "-" and "_" pass: "aB3-_" is taken, while "aB3=" is refused for its
    // last character.
    if (bound.empty() || bound.size() > kMaxDiscussionBoundBytes) return false;
    for (const char byte : bound) {
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
        if (!kept) return false;
    }
    return true;
}

// Which of the optional members the view takes.
bool view_allows(const TopicDiscussionRequest& request) {
    // Thread needs a message id and Receipt needs a key; the other views take neither. Receipt
    // also refuses both paging bounds, which the remaining views allow. A new view must be added
    // to the switch, or it ends at the final false.
    const bool has_message = request.message_id.has_value();
    const bool has_key = request.key.has_value();
    switch (request.view) {
        case DiscussionView::Posts:
        case DiscussionView::Unread:
        case DiscussionView::Unplaced:
            return !has_message && !has_key;
        case DiscussionView::Thread:
            return has_message && !has_key;
        case DiscussionView::Receipt:
            return has_key && !has_message && !request.before && !request.after;
    }
    return false;
}

// Puts the "&" in front, so `query` must already hold a pair; discussion_path starts it with
// "view".
void add_pair(std::string& query, std::string_view name, std::string_view value) {
    query += '&';
    query += form_pair(name, value);
}

}  // namespace

std::expected<std::string, ErrorReply> discussion_path(const TopicDiscussionRequest& request) {
    // At most one bound, whatever the view: a page is read either before or after a point.
    if (request.before && request.after) return refused();
    if (!view_allows(request)) return refused();

    std::string query = form_pair("view", wire_name(request.view));
    if (request.message_id) {
        if (!check_id(*request.message_id, kMessagePrefix)) return refused();
        add_pair(query, "message_id", *request.message_id);
    }
    if (request.before) {
        if (!is_bound(*request.before)) return refused();
        add_pair(query, "before", *request.before);
    }
    if (request.after) {
        if (!is_bound(*request.after)) return refused();
        add_pair(query, "after", *request.after);
    }
    if (request.key) {
        if (!check_id(*request.key, kKeyPrefix)) return refused();
        add_pair(query, "key", *request.key);
    }
    auto room = room_path(RoomKind::Topic, request.id);
    if (!room) return std::unexpected(std::move(room.error()));
    // A thread read with an `after` bound thus carries view, message_id and after, in that order.
    return std::move(*room) + "/discussion?" + query;
}

boost::asio::awaitable<OpResult> topic_discussion(SignedInCall call,
                                                  Operation::TopicDiscussion payload) {
    auto path = discussion_path(payload.body);
    if (!path) co_return std::unexpected(std::move(path.error()));
    // A discussion is always read live, whatever the request's `snapshot`.
    co_return co_await guarded_request(std::move(call.context), "GET", std::move(*path),
                                       std::nullopt, false, std::nullopt);
}

}  // namespace orvek
