#pragma once

// What a posted message is made of before it goes to the runtime, and the
// test its echo must pass before the page may treat the post as done. Pure
// functions, safe from any thread; every refusal of the page's values is
// 400 "invalid_request".

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/enums.hpp"
#include "model/error_reply.hpp"

namespace orvek {

// The path of the post and its body (members sorted by name).
struct MessagePost {
    std::string path;
    nlohmann::json body;
};

// Builds the post of a message into a topic or a direct conversation, or to a
// person by `recipient`. Checked in this order, nothing sent on a refusal:
// the room id for the kind (also with a recipient, whose post must still name
// a valid conversation); the text (trimmed; the body carries the trimmed
// text); with a recipient: only for a direct conversation, neither `reply_to`
// nor `mention` beside it, and a person's id, posted to "/v1/dm/messages";
// otherwise `reply_to` as a message id, `mention` (topics only) as a person's
// id or else an agent's, posted to "{room path}/messages".
std::expected<MessagePost, ErrorReply> build_message_post(RoomKind kind, std::string_view id,
                                                          std::string_view text,
                                                          std::optional<std::string> reply_to,
                                                          std::optional<std::string> mention,
                                                          std::optional<std::string> recipient);

// The guard of a topic post: the audience the writer saw and, for a reply
// only, the thread root (null when none was given). 400 "invalid_request"
// when `root_id` is not a message id.
std::expected<nlohmann::json, ErrorReply> topic_post_guard(
    Visibility visibility, bool is_reply, const std::optional<std::string>& root_id);

// Fills the bytes from a random source; false when the source failed.
using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

// The idempotency key of a post: `given` when it is 32 of 0-9 and a-f (else
// 400 "invalid_request"); without one, 16 bytes of `random` as 32 lower-case
// hex digits, first byte first (500 "message_key_unavailable" when the
// source fails or is missing).
std::expected<std::string, ErrorReply> message_key(const std::optional<std::string>& given,
                                                   const RandomSource& random);
inline constexpr std::size_t kMessageKeyBytes = 16;

// 503 "request_unconfirmed": the post may or may not have happened.
inline ErrorReply request_unconfirmed_reply() {
    return make_error_reply(503, "request_unconfirmed");
}

// 500 "message_key_unavailable": no random source for a key.
inline ErrorReply message_key_unavailable_reply() {
    return make_error_reply(500, "message_key_unavailable");
}

// Accepts the runtime's success answer to a post only when it is the echo of
// a message the person just wrote: "human" actor, a person's actor id, a
// message id, a conversation id (equal to `expected_conversation` when one is
// given), a sequence from 1 to the largest signed 64-bit number written as an
// integer, and a payload whose text passes the message text rule. The echo's
// text is not compared with the text sent. Otherwise 503
// "request_unconfirmed".
std::expected<nlohmann::json, ErrorReply> check_sent_message(
    nlohmann::json answer, std::optional<std::string_view> expected_conversation);

}  // namespace orvek
