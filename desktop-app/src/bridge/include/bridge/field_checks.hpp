#pragma once

// Checks of the values the page sends, made before anything goes to the
// runtime, and the builders of the paths that carry them. Every failure is
// 400 "invalid_request". Texts are UTF-8, a character is a Unicode scalar
// value and white space is what has the Unicode White_Space property. All of
// these are pure and safe from any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "model/enums.hpp"
#include "model/error_reply.hpp"

namespace orvek {

// Identifier prefixes.
inline constexpr std::string_view kTopicPrefix = "topic_";
inline constexpr std::string_view kConversationPrefix = "conv_";
inline constexpr std::string_view kMessagePrefix = "msg_";
inline constexpr std::string_view kPersonPrefix = "usr_";
inline constexpr std::string_view kAgentPrefix = "agtc_";
inline constexpr std::string_view kKeyPrefix = "";  // idempotency and receipt keys

// `prefix` followed by exactly 32 of 0-9 and a-f. The id is never trimmed or
// case-folded; the answer is the id itself.
std::expected<std::string_view, ErrorReply> check_id(std::string_view id, std::string_view prefix);

// A valid conversation id, equal byte for byte to `expected` when one is given.
bool check_conversation_id(std::string_view candidate, std::optional<std::string_view> expected);

// check_id with the agent connection prefix.
std::expected<std::string_view, ErrorReply> check_agent_id(std::string_view id);

// The text of a message as it is sent: white space removed at both ends, not
// empty, no U+0000, at most 10,000 characters.
std::expected<std::string, ErrorReply> check_message_text(std::string_view text);
inline constexpr std::size_t kMaxMessageCharacters = 10'000;

// "name=value", both serialised as application/x-www-form-urlencoded: a-z,
// A-Z, 0-9, "*", "-", ".", "_" kept, a space as "+", every other byte as "%"
// with two upper-case hex digits. No leading "&".
std::string form_pair(std::string_view name, std::string_view value);

// "/v1/topics/{id}" for a topic (id with `topic_`), "/v1/dm/{id}" for a
// direct conversation (id with `conv_`).
std::expected<std::string, ErrorReply> room_path(RoomKind kind, std::string_view id);

// The inbox cursor as the page may send it: not only white space, at most
// 1,024 bytes, no control character. It is sent as received, untrimmed.
std::expected<void, ErrorReply> check_inbox_cursor(std::string_view cursor);
inline constexpr std::size_t kMaxInboxCursorBytes = 1024;

// The mention query: at most 80 characters, no control character; empty is
// allowed.
std::expected<void, ErrorReply> check_mention_query(std::string_view query);
inline constexpr std::size_t kMaxMentionQueryCharacters = 80;

// The read mark: 1 to the largest signed 64-bit number.
std::expected<void, ErrorReply> check_read_sequence(std::uint64_t sequence);

// Helpers the checks share, for other modules of the bridge.
// U+0000..U+001F and U+007F..U+009F.
bool is_control_character(char32_t character);
bool has_control_character(std::string_view text);
bool is_white_space(char32_t character);
// The text without White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);
// The number of Unicode scalar values of UTF-8 text.
std::size_t count_characters(std::string_view text);
// At most `max_bytes` bytes, not only white space, no control character:
// what a name or a cursor must be.
bool is_plain_line(std::string_view text, std::size_t max_bytes);

}  // namespace orvek
