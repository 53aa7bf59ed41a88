/*
 * Checks the small readers that turn a JSON value into text, a boolean or an unsigned integer, and
 * the refusal texts they give instead. A refusal joins what was found, in the words of
 * describe_found, with what was expected. "invalid type" marks a value of the wrong kind, and
 * "invalid value" an integer outside the range of the target. Texts are compared whole, so
 * wording, escaping and number format are all fixed here.
 */
#include "model/json_read.hpp"

#include <gtest/gtest.h>

#include <string>

#include "model_test_support.hpp"

namespace orvek {
namespace {

using json = nlohmann::json;

using test::parse;

TEST(DescribeFound, NamesEveryKindOfValue) {
    const struct {
        std::string text;
        std::string words;
    } cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"7", "integer `7`"},
        {"-1", "integer `-1`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"1.5", "floating point `1.5`"},
        {"5.0", "floating point `5.0`"},
        {"5e0", "floating point `5.0`"},
        {"-0", "floating point `-0.0`"},
        {"1e20", "floating point `100000000000000000000.0`"},
        {"0.1", "floating point `0.1`"},
        {"\"abc\"", "string \"abc\""},
        {"\"\"", "string \"\""},
        {R"("q\"b\\n\n\u0000\u0001\u007f")", R"(string "q\"b\\n\n\0\u{1}\u{7f}")"},
        {"[]", "sequence"},
        {"[1]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe_found(parse(c.text)), c.words) << c.text;
    }
    EXPECT_EQ(describe_found(json(5)), "integer `5`");  // built in code as a signed number
}

// A refusal names a value without carrying it: a megabyte text comes back as a
// few hundred bytes, cut on a whole character, and a number with hundreds of
// digits in exponent form; values of ordinary length are shown whole.
TEST(DescribeFound, ShortensLongTextsAndNumbers) {
    const std::string ellipsis = "\u2026";
    // 256 bytes is the longest text shown whole; the next check adds one byte, and that byte gives
    // way to the ellipsis.
    const std::string limit_text(256, 'a');
    EXPECT_EQ(describe_found(json(limit_text)), "string \"" + limit_text + "\"");
    EXPECT_EQ(describe_found(json(limit_text + "b")), "string \"" + limit_text + ellipsis + "\"");

    const std::string huge(20 * 1024 * 1024, 'x');
    const std::string refusal = invalid_type(json(huge), "u64");
    EXPECT_EQ(refusal,
              "invalid type: string \"" + std::string(256, 'x') + ellipsis + "\", expected u64");

    // "é" is two bytes: one that would straddle the limit is left out whole,
    // and escapes are applied to what is kept.
    const std::string straddling = std::string(255, 'a') + "\xC3\xA9tail";
    EXPECT_EQ(describe_found(json(straddling)),
              "string \"" + std::string(255, 'a') + ellipsis + "\"");
    // The limit counts bytes before escaping: of 300 newlines 256 are kept, and they come out as
    // 512 characters.
    const std::string escaped = std::string(300, '\n');
    EXPECT_EQ(
        describe_found(json(escaped)), "string \"" + [] {
            std::string out;
            for (int i = 0; i < 256; ++i) out += "\\n";
            return out;
        }() + ellipsis + "\"");

    // Past 64 digits the exponent form takes over, and there no ".0" is added since the exponent
    // already marks a floating point number.
    EXPECT_EQ(describe_found(parse("1e300")), "floating point `1e+300`");
    EXPECT_EQ(describe_found(parse("-1.7976931348623157e308")),
              "floating point `-1.7976931348623157e+308`");
    EXPECT_EQ(describe_found(parse("5e-324")), "floating point `5e-324`");
    // 1e63 is 64 digits written out, the most shown plainly.
    EXPECT_EQ(
        describe_found(parse("1e63")),
        "floating point `1000000000000000057857959942726969827393378689175040438172647424.0`");
    EXPECT_EQ(describe_found(parse("1e64")), "floating point `1e+64`");
}

// One name stands alone, two are joined with "or", and three follow "one of" with commas between
// them.
TEST(FormatNames, JoinsByCount) {
    EXPECT_EQ(format_names({"target"}), "`target`");
    EXPECT_EQ(format_names({"model", "manual"}), "`model` or `manual`");
    EXPECT_EQ(format_names({"format", "base_url", "key"}), "one of `format`, `base_url`, `key`");
}

TEST(PrimitiveReaders, TextAndBoolean) {
    EXPECT_EQ(read_text(parse("\"\"")).value(), "");
    // The length 3 is needed for the expected string, which would otherwise end at its NUL and
    // hold just "a".
    EXPECT_EQ(read_text(parse("\"a\\u0000b\"")).value(), std::string("a\0b", 3));
    EXPECT_EQ(read_text(parse("null")).error(), "invalid type: null, expected a string");
    EXPECT_EQ(read_text(parse("3")).error(), "invalid type: integer `3`, expected a string");

    // Null means absent, while an empty text is a present value; the two must stay apart. The
    // refusal for other kinds still says "a string" and does not mention null.
    EXPECT_EQ(read_optional_text(parse("null")).value(), std::nullopt);
    EXPECT_EQ(read_optional_text(parse("\"\"")).value(), std::optional<std::string>(""));
    EXPECT_EQ(read_optional_text(parse("[]")).error(), "invalid type: sequence, expected a string");

    EXPECT_EQ(read_bool(parse("true")).value(), true);
    EXPECT_EQ(read_bool(parse("false")).value(), false);
    // Nothing is converted to a boolean: neither 1 and 0 nor the text "true" is taken, and null
    // does not count as false.
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"1", "invalid type: integer `1`, expected a boolean"},
        {"0", "invalid type: integer `0`, expected a boolean"},
        {"null", "invalid type: null, expected a boolean"},
        {"\"true\"", "invalid type: string \"true\", expected a boolean"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(read_bool(parse(c.text)).error(), c.message) << c.text;
    }
}

TEST(PrimitiveReaders, UnsignedIntegersNeverTruncateOrWrap) {
    EXPECT_EQ(read_u64(parse("0")).value(), 0u);
    EXPECT_EQ(read_u64(parse("18446744073709551615")).value(), 18446744073709551615ull);
    EXPECT_EQ(read_u8(parse("0")).value(), 0);
    EXPECT_EQ(read_u8(parse("255")).value(), 255);
    EXPECT_EQ(read_u16(parse("65535")).value(), 65535);
    EXPECT_EQ(read_u32(parse("4294967295")).value(), 4294967295u);
    EXPECT_EQ(read_u64(json(5)).value(), 5u);  // a signed number built in code

    // Both widths refuse with the same words apart from the type name. -1 is an integer out of
    // range, hence "invalid value", whereas 5.0 is of the wrong kind although it is whole.
    // 18446744073709551616 is one above the largest u64, so the parser has already made it a
    // double and it is refused as floating point.
    const struct {
        const char* text;
        const char* u64;
        const char* u8;
    } refused[] = {
        {"-1", "invalid value: integer `-1`, expected u64",
         "invalid value: integer `-1`, expected u8"},
        {"-9223372036854775808", "invalid value: integer `-9223372036854775808`, expected u64",
         "invalid value: integer `-9223372036854775808`, expected u8"},
        {"-0", "invalid type: floating point `-0.0`, expected u64",
         "invalid type: floating point `-0.0`, expected u8"},
        {"5.0", "invalid type: floating point `5.0`, expected u64",
         "invalid type: floating point `5.0`, expected u8"},
        {"5e0", "invalid type: floating point `5.0`, expected u64",
         "invalid type: floating point `5.0`, expected u8"},
        {"18446744073709551616",
         "invalid type: floating point `18446744073709551616.0`, expected u64",
         "invalid type: floating point `18446744073709551616.0`, expected u8"},
        {"\"5\"", "invalid type: string \"5\", expected u64",
         "invalid type: string \"5\", expected u8"},
        {"true", "invalid type: boolean `true`, expected u64",
         "invalid type: boolean `true`, expected u8"},
        {"null", "invalid type: null, expected u64", "invalid type: null, expected u8"},
        {"[]", "invalid type: sequence, expected u64", "invalid type: sequence, expected u8"},
        {"{}", "invalid type: map, expected u64", "invalid type: map, expected u8"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(read_u64(parse(c.text)).error(), c.u64) << c.text;
        EXPECT_EQ(read_u8(parse(c.text)).error(), c.u8) << c.text;
    }
    // These values fit a u64 but not a u8. Cut to eight bits 256 would turn into 0, 300 into 44
    // and the largest u64 into 255, each a believable number, so they must be refused before
    // narrowing.
    EXPECT_EQ(read_u8(parse("256")).error(), "invalid value: integer `256`, expected u8");
    EXPECT_EQ(read_u8(parse("300")).error(), "invalid value: integer `300`, expected u8");
    EXPECT_EQ(read_u8(parse("18446744073709551615")).error(),
              "invalid value: integer `18446744073709551615`, expected u8");
    EXPECT_EQ(read_u16(parse("65536")).error(), "invalid value: integer `65536`, expected u16");
}

TEST(RefusalTexts, Forms) {
    // Two names suffice to show that the unknown field and unknown variant texts share the name
    // list form that FormatNames checks.
    const std::string_view names[] = {"id", "text"};
    EXPECT_EQ(missing_field("key"), "missing field `key`");
    EXPECT_EQ(duplicate_field("token"), "duplicate field `token`");
    EXPECT_EQ(unknown_field("page", names), "unknown field `page`, expected `id` or `text`");
    EXPECT_EQ(unknown_variant("x", names), "unknown variant `x`, expected `id` or `text`");
    // Here the caller supplies the words for what was found, instead of a JSON value to be
    // described.
    EXPECT_EQ(invalid_value_described("map", "map with a single key"),
              "invalid value: map, expected map with a single key");
    EXPECT_EQ(invalid_length(3, "2 elements in sequence"),
              "invalid length 3, expected 2 elements in sequence");
}

}  // namespace
}  // namespace orvek
