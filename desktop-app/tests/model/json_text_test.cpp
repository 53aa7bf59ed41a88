/*
 * Checks the parser that turns a text into exactly one JSON value or an error text. It holds the
 * properties that readers of the value can build on: numbers keep the kind they were written in,
 * keys are sorted, the last of repeated keys wins unless the strict option refuses them, and
 * nesting has a fixed bound.
 */
#include "model/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orvek {
namespace {

using json = nlohmann::json;

// Depth 3 gives "[[[]]]", so the depth is the number of levels the parser must enter.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonText, ReadsOneValueWithSurroundingWhiteSpace) {
    // An escaped NUL and a byte order mark inside a string are ordinary content; raw NUL bytes and
    // a leading mark are refused in a later test.
    const struct {
        std::string text;
        json expected;
    } cases[] = {
        {" \t\r\n{\"a\": [1, -2, 1.5, \"x\", true, null]} \n",
         json{{"a", {1u, -2, 1.5, "x", true, nullptr}}}},
        {"\"\\u0000\"", json(std::string("\0", 1))},
        {"18446744073709551615", json(18446744073709551615ull)},
        {"-9223372036854775808", json(std::numeric_limits<std::int64_t>::min())},
        {"\"\xEF\xBB\xBFinside\"", json("\xEF\xBB\xBFinside")},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_json_text(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

// Equality in nlohmann::json compares numbers by value across kinds, so 5 equals 5.0 there. The
// kinds therefore have to be asked for directly.
TEST(JsonText, NumbersKeepTheirKind) {
    const auto parsed =
        parse_json_text("[0, 7, -7, 5.0, 5e0, 18446744073709551616, -9223372036854775809]");
    ASSERT_TRUE(parsed.has_value());
    const json& v = *parsed;
    EXPECT_TRUE(v[0].is_number_unsigned());
    EXPECT_TRUE(v[1].is_number_unsigned());
    // is_number_integer is also true for unsigned numbers, so the second half is what shows a
    // signed one.
    EXPECT_TRUE(v[2].is_number_integer() && !v[2].is_number_unsigned());
    EXPECT_TRUE(v[3].is_number_float());
    EXPECT_TRUE(v[4].is_number_float());
    EXPECT_TRUE(v[5].is_number_float());  // beyond u64
    EXPECT_TRUE(v[6].is_number_float());  // beyond i64
}

TEST(JsonText, NegativeZeroIsFloatingPoint) {
    for (const char* text : {"-0", "-0.0", "-0e0"}) {
        const auto parsed = parse_json_text(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        ASSERT_TRUE(parsed->is_number_float()) << text;
        // -0.0 compares equal to 0.0, so only the sign bit tells them apart.
        EXPECT_TRUE(std::signbit(parsed->get<double>())) << text;
    }
    const auto zero = parse_json_text("0");
    ASSERT_TRUE(zero.has_value());
    EXPECT_TRUE(zero->is_number_unsigned());
}

TEST(JsonText, ObjectsAreSortedByKeyBytesAndLastDuplicateWins) {
    const auto parsed = parse_json_text(R"({"b": 1, "a": 2, "\u00e9": 3, "Z": 4, "a": 5})");
    ASSERT_TRUE(parsed.has_value());
    // Byte order puts Z (0x5A) before a (0x61) and é, which starts with 0xC3, last.
    EXPECT_EQ(parsed->dump(), "{\"Z\":4,\"a\":5,\"b\":1,\"\xC3\xA9\":3}");
}

TEST(JsonText, DuplicateKeysCanBeRefused) {
    const JsonTextOptions strict{.refuse_duplicate_keys = true};
    EXPECT_EQ(parse_json_text(R"({"a": 1, "a": 2})", strict).error(), "duplicate key `a`");
    // Repeating a key is refused even when both values are equal, and at inner levels too.
    EXPECT_EQ(parse_json_text(R"({"o": {"k": 1, "k": 1}})", strict).error(), "duplicate key `k`");
    // The same key in two different objects is no duplicate.
    EXPECT_TRUE(
        parse_json_text(R"({"a": {"a": 1}, "b": [{"a": 1}, {"a": 2}]})", strict).has_value());
}

TEST(JsonText, NestingIsBoundedAt127) {
    EXPECT_TRUE(parse_json_text(nested_arrays(127)).has_value());
    EXPECT_EQ(parse_json_text(nested_arrays(128)).error(), "JSON nesting deeper than 127 levels");

    // Objects count toward the same bound as arrays, and the 1 in the middle adds no level; the
    // array put around them below makes level 128.
    std::string objects;
    for (int i = 0; i < 127; ++i) objects += "{\"k\":";
    objects += "1" + std::string(127, '}');
    EXPECT_TRUE(parse_json_text(objects).has_value());
    EXPECT_FALSE(parse_json_text("[" + objects + "]").has_value());
}

TEST(JsonText, HugeBracketTextIsRefusedWithoutCrashing) {
    // 16 MiB of brackets would exhaust the stack of a parser that recursed without a bound. The
    // second text is balanced, so its depth is the one reason to refuse it.
    const std::string opening(16u << 20, '[');
    EXPECT_FALSE(parse_json_text(opening).has_value());
    EXPECT_FALSE(parse_json_text(opening + std::string(16u << 20, ']')).has_value());
}

TEST(JsonText, RefusesWhatIsNotExactlyOneJsonValue) {
    // Entries with a raw NUL are given their length, since they would otherwise be cut at the NUL
    // and "{}" would parse.
    const std::string refused[] = {
        "",
        "   ",
        "{} x",
        "{}{}",
        "1 2",
        "[1,]",
        "{\"a\":1,}",
        "nul",
        "'text'",
        "\xEF\xBB\xBF{}",
        std::string("{}\0", 3),
        std::string("\"a\0b\"", 5),
        "\"\x01\"",     // raw control character in a text
        "\"\xFF\"",     // not UTF-8
        "\"\\ud800\"",  // lone surrogate
        "1e400",        // beyond a double
        "// note\n{}",
        "{} /* trailing */",
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(parse_json_text(text).has_value()) << text;
    }
    EXPECT_EQ(parse_json_text("\xEF\xBB\xBF{}").error(), "byte order mark before the JSON value");
    EXPECT_EQ(parse_json_text(std::string("{}\0", 3)).error(), "NUL byte in JSON text");
}

}  // namespace
}  // namespace orvek
