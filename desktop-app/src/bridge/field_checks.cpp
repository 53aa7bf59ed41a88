/*
 * Checks the fields of a request before they are used and builds paths and form pairs from them.
 * The text checks rest on `decode_at`, which walks UTF-8 one character at a time and tolerates
 * malformed bytes, so limits can count characters and classes can follow Unicode. The id checks
 * all end in `check_id`. Checks that return `std::expected` refuse with the same invalid-request
 * reply, without saying which rule failed.
 */
#include "bridge/field_checks.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>

#include "bridge/error_replies.hpp"

namespace orvek {

namespace {

constexpr std::size_t kIdDigits = 32;

std::unexpected<ErrorReply> refused() { return std::unexpected(invalid_request_reply()); }

// Uppercase digits are refused, so an id has a single spelling and can be compared byte by byte.
bool is_lower_hex_digit(char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
}

// One step of UTF-8 decoding from `offset`: the character and the offset
// after it. A malformed sequence counts as one character that is neither
// white space nor a control character.
struct Decoded {
    char32_t character;
    std::size_t next;
};
// U+FFFD found in well-formed text decodes to this same value, so callers cannot tell the two
// apart.
constexpr char32_t kMalformed = 0xFFFD;

// `offset` must lie before the end of `text`. U8_NEXT moves forward by at least one byte even on
// malformed input, which is what lets the loops built on `next` finish.
Decoded decode_at(std::string_view text, std::size_t offset) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    auto position = static_cast<std::int32_t>(offset);
    UChar32 character = 0;
    U8_NEXT(bytes, position, length, character);
    return {character < 0 ? kMalformed : static_cast<char32_t>(character),
            static_cast<std::size_t>(position)};
}

// The offset where the last character before `end` starts.
std::size_t start_of_last(std::string_view text, std::size_t end) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto position = static_cast<std::int32_t>(end);
    UChar32 character = 0;
    // Only the moved position is wanted. `end` must be above zero, which the loop in
    // `trim_white_space` ensures with `end > begin`.
    U8_PREV(bytes, 0, position, character);
    (void)character;
    return static_cast<std::size_t>(position);
}

bool is_form_kept(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' || byte == '_';
}

// Works on bytes, so a character outside ASCII becomes several escapes: "é" is the bytes C3 A9 and
// gives "%C3%A9", and "a b" gives "a+b".
void append_form_encoded(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char raw : text) {
        // Where plain char is signed, bytes from 0x80 up would be negative and the shift below
        // would index before the start of `kHex`.
        const auto byte = static_cast<unsigned char>(raw);
        if (is_form_kept(byte)) {
            out.push_back(raw);
        } else if (byte == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
}

}  // namespace

// Tab and line breaks fall in the first range, so text that passes `has_control_character` is on
// one line.
bool is_control_character(char32_t character) {
    return character <= 0x1F || (character >= 0x7F && character <= 0x9F);
}

bool is_white_space(char32_t character) {
    // The range test comes first, so the cast to the signed ICU type receives a real code point
    // value.
    return character <= 0x10FFFF &&
           u_hasBinaryProperty(static_cast<UChar32>(character), UCHAR_WHITE_SPACE);
}

// Decoding is needed because the bytes 0x80 to 0x9F also occur inside ordinary characters: "É" is
// C3 89, and a bytewise test would take 89 for a control character.
bool has_control_character(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const auto [character, next] = decode_at(text, offset);
        if (is_control_character(character)) return true;
        offset = next;
    }
    return false;
}

// The result is a view into `text` and shares its lifetime. The second loop stops at `begin`, so
// text that is all white space gives an empty view.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto [character, next] = decode_at(text, begin);
        if (!is_white_space(character)) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t last = start_of_last(text, end);
        if (!is_white_space(decode_at(text, last).character)) break;
        end = last;
    }
    return text.substr(begin, end - begin);
}

std::size_t count_characters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < text.size(); ++count) {
        offset = decode_at(text, offset).next;
    }
    return count;
}

// The size is that of the untrimmed text, and trimming only proves that something visible to the
// trim remains; " a " passes unchanged.
bool is_plain_line(std::string_view text, std::size_t max_bytes) {
    return text.size() <= max_bytes && !trim_white_space(text).empty() &&
           !has_control_character(text);
}

// On success the returned view is `id` itself, so it depends on the caller's storage.
std::expected<std::string_view, ErrorReply> check_id(std::string_view id, std::string_view prefix) {
    if (!id.starts_with(prefix)) return refused();
    const std::string_view digits = id.substr(prefix.size());
    if (digits.size() != kIdDigits) return refused();
    for (const char digit : digits) {
        if (!is_lower_hex_digit(digit)) return refused();
    }
    return id;
}

// Without `expected` the form alone decides; with it the candidate must also be that very
// conversation.
bool check_conversation_id(std::string_view candidate, std::optional<std::string_view> expected) {
    if (!check_id(candidate, kConversationPrefix)) return false;
    return !expected || candidate == *expected;
}

std::expected<std::string_view, ErrorReply> check_agent_id(std::string_view id) {
    return check_id(id, kAgentPrefix);
}

// Trims before measuring, so outer white space does not use up the limit, and returns the trimmed
// copy. Inner line breaks are allowed, only a NUL is refused: "\n hi \n" becomes "hi".
std::expected<std::string, ErrorReply> check_message_text(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) return refused();
    if (trimmed.find('\0') != std::string_view::npos) return refused();
    if (count_characters(trimmed) > kMaxMessageCharacters) return refused();
    return std::string(trimmed);
}

std::string form_pair(std::string_view name, std::string_view value) {
    std::string pair;
    // A lower bound only, since each escaped byte takes three characters.
    pair.reserve(name.size() + value.size() + 1);
    append_form_encoded(pair, name);
    pair.push_back('=');
    append_form_encoded(pair, value);
    return pair;
}

// The prefix follows from the kind, so a conversation id cannot be used to address a topic.
std::expected<std::string, ErrorReply> room_path(RoomKind kind, std::string_view id) {
    const bool topic = kind == RoomKind::Topic;
    if (!check_id(id, topic ? kTopicPrefix : kConversationPrefix)) return refused();
    std::string path = topic ? "/v1/topics/" : "/v1/dm/";
    path.append(id);
    return path;
}

std::expected<void, ErrorReply> check_inbox_cursor(std::string_view cursor) {
    if (!is_plain_line(cursor, kMaxInboxCursorBytes)) return refused();
    return {};
}

std::expected<void, ErrorReply> check_mention_query(std::string_view query) {
    // There is no lower limit, so an empty query passes.
    if (count_characters(query) > kMaxMentionQueryCharacters) return refused();
    if (has_control_character(query)) return refused();
    return {};
}

std::expected<void, ErrorReply> check_read_sequence(std::uint64_t sequence) {
    // The value is unsigned here but must fit a signed 64-bit integer: 1 and 2^63 - 1 pass, 0 and
    // 2^63 do not.
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (sequence < 1 || sequence > kLargest) return refused();
    return {};
}

}  // namespace orvek
