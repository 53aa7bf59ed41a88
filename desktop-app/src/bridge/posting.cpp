#include "bridge/posting.hpp"

#include <optional>
#include <string>
#include <utility>

#include "bridge/error_replies.hpp"
#include "bridge/field_checks.hpp"
#include "client/daemon_request.hpp"

namespace orvek {

namespace asio = boost::asio;

namespace {

// The POST of a built message, then the echo check of its answer.
asio::awaitable<OpResult> post_message(SessionContext context, MessagePost post, std::string key,
                                       std::optional<std::string> expected_conversation) {
    auto answer = co_await guarded_request(std::move(context), "POST", std::move(post.path),
                                           std::move(post.body), false, std::move(key));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return check_sent_message(std::move(*answer), expected_conversation);
}

}  // namespace

asio::awaitable<OpResult> send(SignedInCall call, Operation::Send payload) {
    auto post =
        build_message_post(payload.kind, payload.id, payload.text, std::move(payload.reply_to),
                           std::move(payload.mention), std::move(payload.recipient));
    if (!post) co_return std::unexpected(std::move(post.error()));
    auto key = message_key(payload.key, call.desktop.services.fill_random);
    if (!key) co_return std::unexpected(std::move(key.error()));
    // A post to a person still names the conversation it must land in.
    std::optional<std::string> expected;
    if (payload.kind == RoomKind::Dm) expected = std::move(payload.id);
    co_return co_await post_message(std::move(call.context), std::move(*post), std::move(*key),
                                    std::move(expected));
}

asio::awaitable<OpResult> publish_topic(SignedInCall call, Operation::PublishTopic payload) {
    PublishTopicRequest& request = payload.body;
    if (request.root_id && !request.reply_to) co_return std::unexpected(invalid_request_reply());
    // The page always names the key: it re-sends the same one after an
    // unconfirmed post and looks the post up by it.
    if (!check_id(request.key, kKeyPrefix)) co_return std::unexpected(invalid_request_reply());
    const bool is_reply = request.reply_to.has_value();
    auto post =
        build_message_post(RoomKind::Topic, request.id, request.text, std::move(request.reply_to),
                           std::move(request.mention), std::nullopt);
    if (!post) co_return std::unexpected(std::move(post.error()));
    auto guard = topic_post_guard(request.visibility, is_reply, request.root_id);
    if (!guard) co_return std::unexpected(std::move(guard.error()));
    post->body["topic_post_guard"] = std::move(*guard);
    co_return co_await post_message(std::move(call.context), std::move(*post),
                                    std::move(request.key), std::nullopt);
}

}  // namespace orvek
