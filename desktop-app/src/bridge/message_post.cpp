/*
 * Builds the path and body of a message post and checks the answer before it may count as sent.
 * build_message_post settles the room and the text first, then adds the optional members.
 * topic_post_guard makes the extra object a topic post carries, and message_key supplies the key
 * that goes with the request. check_sent_message then judges the answer. Each of them gives either
 * a complete result or an error, so a caller can stop before sending anything half built.
 */
#include "bridge/message_post.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "bridge/error_replies.hpp"
#include "bridge/field_checks.hpp"

namespace orvek {

namespace {

using nlohmann::json;

std::unexpected<ErrorReply> refused() { return std::unexpected(invalid_request_reply()); }

// The text of `name` in `object`, when `object` is an object holding a text
// there.
const std::string* text_member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return nullptr;
    // Points into `object` itself, without a copy: it holds only while that JSON value lives and
    // keeps this member.
    return found->get_ptr<const std::string*>();
}

bool is_text_with_id(const json& answer, const char* name, std::string_view prefix) {
    const std::string* text = text_member(answer, name);
    return text && check_id(*text, prefix).has_value();
}

// A positive JSON integer that fits a signed 64-bit number. A fraction or an
// exponent makes a floating-point number, which never passes.
bool is_sequence(const json& answer) {
    if (!answer.is_object()) return false;
    const auto found = answer.find("sequence");
    if (found == answer.end() || !found->is_number_integer()) return false;
    // The JSON library stores a parsed non-negative integer as unsigned, so the upper limit must
    // be tested on that type: 9223372036854775807 passes, 9223372036854775808 does not. Reading it
    // as signed first would lose the difference.
    if (found->is_number_unsigned()) {
        constexpr auto kLargest =
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        const auto sequence = found->get<std::uint64_t>();
        return sequence >= 1 && sequence <= kLargest;
    }
    // Signed storage is left for negative numbers and for values set in code from a signed type;
    // -3 and 0 both fail here.
    return found->get<std::int64_t>() >= 1;
}

// "payload" need not be an object for this to be called: text_member gives null for any other
// type, and the check fails.
bool has_message_text(const json& answer) {
    if (!answer.is_object()) return false;
    const auto payload = answer.find("payload");
    if (payload == answer.end()) return false;
    const std::string* text = text_member(*payload, "text");
    return text && check_message_text(*text).has_value();
}

}  // namespace

std::expected<MessagePost, ErrorReply> build_message_post(RoomKind kind, std::string_view id,
                                                          std::string_view text,
                                                          std::optional<std::string> reply_to,
                                                          std::optional<std::string> mention,
                                                          std::optional<std::string> recipient) {
    // Room and text are checked for every post, so a bad `id` is refused even when the path built
    // from it is not used below.
    auto room = room_path(kind, id);
    if (!room) return std::unexpected(std::move(room.error()));
    auto trimmed = check_message_text(text);
    if (!trimmed) return std::unexpected(std::move(trimmed.error()));

    MessagePost post;
    post.body = json::object();
    post.body["text"] = std::move(*trimmed);

    if (recipient) {
        // A recipient stands alone: it goes with neither a topic, a reply nor a mention. Silently
        // dropping one of them would send something other than what was asked.
        if (kind == RoomKind::Topic || reply_to || mention) return refused();
        if (!check_id(*recipient, kPersonPrefix)) return refused();
        post.body["recipient"] = std::move(*recipient);
        // The person is named in the body, so this path is fixed and `room` is left unused.
        post.path = "/v1/dm/messages";
        return post;
    }
    if (reply_to) {
        if (!check_id(*reply_to, kMessagePrefix)) return refused();
        post.body["reply_to"] = std::move(*reply_to);
    }
    if (mention) {
        // Only a mention is tied to the kind of room. A reply is taken in both kinds, and a topic
        // post may carry a reply and a mention together.
        if (kind == RoomKind::Dm) return refused();
        // A mention names a person or, failing that, an agent.
        if (!check_id(*mention, kPersonPrefix) && !check_agent_id(*mention)) return refused();
        post.body["request_reply_from"] = std::move(*mention);
    }
    post.path = std::move(*room) + "/messages";
    return post;
}

std::expected<json, ErrorReply> topic_post_guard(Visibility visibility, bool is_reply,
                                                 const std::optional<std::string>& root_id) {
    json guard = json::object();
    guard["visibility"] = write_visibility(visibility);
    if (is_reply) {
        if (root_id && !check_id(*root_id, kMessagePrefix)) return refused();
        // For a reply the member is always present, as null when no root is known. For a post that
        // is no reply it is left out, and `root_id` is not looked at.
        guard["root_id"] = root_id ? json(*root_id) : json(nullptr);
    }
    return guard;
}

// A given key is checked and returned unchanged, so a caller can send the same post again under
// the same key. Only without one is a new key drawn.
std::expected<std::string, ErrorReply> message_key(const std::optional<std::string>& given,
                                                   const RandomSource& random) {
    if (given) {
        if (!check_id(*given, kKeyPrefix)) return refused();
        return *given;
    }
    std::array<std::uint8_t, kMessageKeyBytes> bytes{};
    // An empty function and a failed fill end alike: no key is made from the zeroed bytes.
    if (!random || !random(bytes)) return std::unexpected(message_key_unavailable_reply());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    key.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        // High half first, two characters for every byte: 0xA7 gives "a7" and 0x0A gives "0a", so
        // the length is fixed at twice kMessageKeyBytes.
        key.push_back(kHex[byte >> 4]);
        key.push_back(kHex[byte & 0x0F]);
    }
    return key;
}

std::expected<json, ErrorReply> check_sent_message(
    json answer, std::optional<std::string_view> expected_conversation) {
    const std::string* actor_type = text_member(answer, "actor_type");
    const std::string* conversation = text_member(answer, "conversation_id");
    const bool confirmed = actor_type && *actor_type == "human" &&
                           is_text_with_id(answer, "actor_id", kPersonPrefix) &&
                           is_text_with_id(answer, "message_id", kMessagePrefix) && conversation &&
                           check_conversation_id(*conversation, expected_conversation) &&
                           is_sequence(answer) && has_message_text(answer);
    // The request has already been sent by now and may have taken effect, so the reply says
    // unconfirmed, not refused.
    if (!confirmed) return std::unexpected(request_unconfirmed_reply());
    return answer;
}

}  // namespace orvek
