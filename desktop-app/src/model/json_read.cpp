/*
 * Turns parsed JSON values into C++ values and words the refusal when a value does not fit. Each
 * reader checks the stored JSON kind, then the range, and gives either the value or a refusal
 * text; nothing is coerced and no state is kept between calls. The fixed-width unsigned readers
 * share one range check and differ in the bound and type name they hand it. Refusals about a value
 * run through one description of what was found, joined to the words for what was expected.
 */
#include "model/json_read.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvek {
namespace {

using json = nlohmann::json;

// Digits come out lowest first, so they are collected backwards and appended reversed, without
// padding: 0x1b gives "1b". The loop body runs before its test so that zero still gives "0".
void append_hex(std::string& out, unsigned value) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string reversed;
    do {
        reversed.push_back(digits[value % 16]);
        value /= 16;
    } while (value != 0);
    out.append(reversed.rbegin(), reversed.rend());
}

// A refusal names the offending value, it does not carry it: a text or a
// number longer than these is shown cut, ending in an ellipsis, so a value of
// megabytes gives a refusal of a few hundred bytes.
constexpr std::size_t kMaxShownTextBytes = 256;
constexpr std::size_t kMaxShownNumberDigits = 64;
constexpr std::string_view kEllipsis = "\u2026";

// The longest start of `text` of at most `limit` bytes that ends on a whole
// UTF-8 sequence (a lone continuation byte is never a start).
std::string_view cut_at_character(std::string_view text, std::size_t limit) {
    // Besides sparing short texts, this return guarantees that the byte at `limit` exists when the
    // loop below looks at it.
    if (text.size() <= limit) return text;
    // The byte at `end` is the first one dropped. If it continues a sequence, the cut moves back
    // to that sequence's lead byte: with 255 ASCII bytes before a three-byte character and a limit
    // of 256, `end` settles on 255 and the whole character goes.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Quotes a text the way a refusal shows it: quotes, backslashes and control
// characters escaped, everything else as it is; a long text is cut.
std::string quoted_text(std::string_view whole) {
    // Cutting comes before escaping, so the limit counts bytes of the original text and no escape
    // sequence can be split.
    const std::string_view text = cut_at_character(whole, kMaxShownTextBytes);
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Each `continue` here belongs to the enclosing loop, so a byte with a short escape skips
        // the general handling below.
        switch (byte) {
            case '\0':
                out += "\\0";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\u{";
            append_hex(out, byte);
            out += "}";
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control character (U+0080 to U+009F).
            out += "\\u{";
            append_hex(out, static_cast<unsigned char>(text[i + 1]));
            out += "}";
            // Steps over the second byte, which would otherwise be written again as a lone
            // continuation byte.
            ++i;
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    // The ellipsis goes inside the closing quote and appears only when something was really cut.
    if (text.size() < whole.size()) out += kEllipsis;
    out += "\"";
    return out;
}

// The shortest digits that give the number back, with a decimal point so
// that it reads as floating point; in exponent form only when the plain form
// would be longer than a refusal shows (1e300 has 301 digits).
std::string float_words(double number) {
    // NaN and the infinities are answered first, since the code below would add ".0" to their
    // names.
    if (std::isnan(number)) {
        return "NaN";
    }
    if (std::isinf(number)) {
        return number < 0 ? "-inf" : "inf";
    }
    // Large enough for the fixed form of a double at either extreme: 309 digits for the largest,
    // somewhat over 320 characters for the tiniest.
    std::array<char, 512> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                            std::chars_format::fixed);
    std::string out =
        error == std::errc{} ? std::string(buffer.data(), end) : std::to_string(number);
    // The length compared includes a sign and a decimal point. 1e300 is too long in fixed form and
    // is returned as "1e+300", which needs no ".0" because the exponent already marks it as
    // floating point.
    if (out.size() > kMaxShownNumberDigits) {
        const auto [short_end, short_error] = std::to_chars(
            buffer.data(), buffer.data() + buffer.size(), number, std::chars_format::scientific);
        if (short_error == std::errc{}) return std::string(buffer.data(), short_end);
    }
    // A whole number has no point in fixed form: 3 becomes "3.0", while 0.1 stays as it is.
    if (out.find('.') == std::string::npos) {
        out += ".0";
    }
    return out;
}

std::string join_with_backquotes(std::span<const std::string_view> names,
                                 std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) {
            out += separator;
        }
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

// Reads an unsigned integer of at most `max`, `what` naming the type in the
// refusal ("u8", "u64", ...).
std::expected<std::uint64_t, std::string> read_unsigned(const json& value, std::uint64_t max,
                                                        std::string_view what) {
    // The library's is_number_integer() is true for unsigned storage as well, so this test must
    // come first; the branch below may then take the number as signed.
    if (value.is_number_unsigned()) {
        const auto number = value.get_ref<const json::number_unsigned_t&>();
        if (number > max) {
            return std::unexpected(invalid_value(value, what));
        }
        return number;
    }
    if (value.is_number_integer()) {
        const auto number = value.get_ref<const json::number_integer_t&>();
        // The sign is tested before the cast, because -1 cast to unsigned would become the largest
        // 64-bit number.
        if (number < 0 || static_cast<std::uint64_t>(number) > max) {
            return std::unexpected(invalid_value(value, what));
        }
        return static_cast<std::uint64_t>(number);
    }
    // Floating point numbers end here too, so 3.0 is refused as a wrong type, not as a wrong
    // value.
    return std::unexpected(invalid_type(value, what));
}

}  // namespace

// Scalars are shown with their value, arrays and objects only by kind, so the size of a container
// never affects the refusal.
std::string describe_found(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return value.get_ref<const json::boolean_t&>() ? "boolean `true`" : "boolean `false`";
        case json::value_t::number_integer:
            return "integer `" + std::to_string(value.get_ref<const json::number_integer_t&>()) +
                   "`";
        case json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get_ref<const json::number_unsigned_t&>()) +
                   "`";
        case json::value_t::number_float:
            return "floating point `" + float_words(value.get_ref<const json::number_float_t&>()) +
                   "`";
        case json::value_t::string:
            return "string " + quoted_text(value.get_ref<const json::string_t&>());
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        case json::value_t::binary:
            return "byte array";
        case json::value_t::discarded:
            break;
    }
    // Reached for a discarded value, which has no words of its own.
    return "unit value";
}

// The wording follows the count: none gives "nothing", one gives `a`, two give `a` or `b`, and
// three give one of `a`, `b`, `c`.
std::string format_names(std::span<const std::string_view> names) {
    switch (names.size()) {
        case 0:
            return "nothing";
        case 1:
            return join_with_backquotes(names, "");
        case 2:
            return join_with_backquotes(names, " or ");
        default:
            return "one of " + join_with_backquotes(names, ", ");
    }
}

// The span only borrows the list's elements for the call; the result is a string of its own.
std::string format_names(std::initializer_list<std::string_view> names) {
    return format_names(std::span<const std::string_view>(names.begin(), names.size()));
}

std::string missing_field(std::string_view name) {
    return "missing field `" + std::string(name) + "`";
}

std::string duplicate_field(std::string_view name) {
    return "duplicate field `" + std::string(name) + "`";
}

std::string unknown_field(std::string_view key, std::span<const std::string_view> names) {
    return "unknown field `" + std::string(key) + "`, expected " + format_names(names);
}

std::string unknown_variant(std::string_view text, std::span<const std::string_view> names) {
    return "unknown variant `" + std::string(text) + "`, expected " + format_names(names);
}

// For a value of the wrong JSON kind: the text 5 where a u8 is wanted gives: invalid type: string
// "5", expected u8.
std::string invalid_type(const json& found, std::string_view what) {
    return "invalid type: " + describe_found(found) + ", expected " + std::string(what);
}

// Takes the words for the found value ready-made, for a caller that describes it in its own way.
std::string invalid_value_described(std::string_view found_words, std::string_view what) {
    return "invalid value: " + std::string(found_words) + ", expected " + std::string(what);
}

// For a value of the right kind but outside the accepted range, such as 300 for a u8.
std::string invalid_value(const json& found, std::string_view what) {
    return invalid_value_described(describe_found(found), what);
}

std::string invalid_length(std::size_t count, std::string_view what) {
    return "invalid length " + std::to_string(count) + ", expected " + std::string(what);
}

std::expected<std::string, std::string> read_text(const json& value) {
    if (!value.is_string()) {
        return std::unexpected(invalid_type(value, "a string"));
    }
    return value.get_ref<const json::string_t&>();
}

// Null is a success holding an empty optional, distinct from a refusal. Anything else must be a
// string, so the number 5 is refused exactly as read_text refuses it.
std::expected<std::optional<std::string>, std::string> read_optional_text(const json& value) {
    if (value.is_null()) {
        return std::optional<std::string>{};
    }
    auto text = read_text(value);
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    return std::optional<std::string>(std::move(*text));
}

// Only true and false pass; 0, 1 and the text "true" are refused as a wrong type.
std::expected<bool, std::string> read_bool(const json& value) {
    if (!value.is_boolean()) {
        return std::unexpected(invalid_type(value, "a boolean"));
    }
    return value.get_ref<const json::boolean_t&>();
}

// The bound is the type's own maximum, so among integers only negative ones can be refused.
std::expected<std::uint64_t, std::string> read_u64(const json& value) {
    return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

std::expected<std::uint32_t, std::string> read_u32(const json& value) {
    auto number = read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!number) {
        return std::unexpected(std::move(number.error()));
    }
    // The cast loses nothing, as read_unsigned has already held the number to this type's maximum;
    // the narrower readers below rely on the same.
    return static_cast<std::uint32_t>(*number);
}

std::expected<std::uint16_t, std::string> read_u16(const json& value) {
    auto number = read_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16");
    if (!number) {
        return std::unexpected(std::move(number.error()));
    }
    return static_cast<std::uint16_t>(*number);
}

// 255 is accepted; 256 gives: invalid value: integer `256`, expected u8.
std::expected<std::uint8_t, std::string> read_u8(const json& value) {
    auto number = read_unsigned(value, std::numeric_limits<std::uint8_t>::max(), "u8");
    if (!number) {
        return std::unexpected(std::move(number.error()));
    }
    return static_cast<std::uint8_t>(*number);
}

std::expected<std::int64_t, std::string> read_i64(const json& value) {
    // The second test is needed because is_number_integer() also holds for unsigned storage, which
    // has to pass the upper bound check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get_ref<const json::number_integer_t&>();
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get_ref<const json::number_unsigned_t&>();
        // Compared as unsigned, before the cast: 9223372036854775807 passes and
        // 9223372036854775808 is refused as a wrong value.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::unexpected(invalid_value(value, "i64"));
        }
        return static_cast<std::int64_t>(number);
    }
    return std::unexpected(invalid_type(value, "i64"));
}

}  // namespace orvek
