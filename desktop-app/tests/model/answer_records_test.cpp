/*
 * Checks how the read_* functions turn a JSON answer into a typed record or an error text. Answer
 * text goes through parse, the value goes to one reader, and the reader's std::expected is
 * compared with an expected record or an exact message. Refusals sit in one table, where
 * refusal_of picks the reader by name and flattens its result to a string. The remaining tests
 * take one reader at a time and check accepted input: object and array forms, optional members,
 * number limits, order, and the moving of page items. The tests share no state.
 */
#include "model/answer_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model_test_support.hpp"

namespace orvek {
namespace {

using json = nlohmann::json;

using test::parse;

// One refusal: which reader, the answer text, and the exact message.
struct RefusalCase {
    // Key into the reader map of refusal_of. A name that is not in the map makes at() throw
    // instead of giving a text mismatch.
    std::string reader;
    std::string answer;
    // Compared as a whole string, so the backticks, the quotes and the wording all count.
    std::string message;
};

// The refusal text, or "accepted" when the reader gave a record.
template <class T>
std::string refusal(const std::expected<T, std::string>& result) {
    // error() may only be read when no value is held, which the condition ensures. No row expects
    // "accepted", so an answer that is wrongly taken shows up as a readable text mismatch.
    return result ? std::string("accepted") : result.error();
}

// The readers return std::expected of different record types, so they cannot be stored under one
// function type. Each lambda passes its result through refusal, which leaves a plain string and
// lets a single table drive all seven. A new reader needs an entry here before a row can name it.
std::string refusal_of(const std::string& reader, json value) {
    const std::map<std::string, std::function<std::string(json)>> readers = {
        {"session", [](json v) { return refusal(read_session(std::move(v))); }},
        {"page", [](json v) { return refusal(read_page(std::move(v))); }},
        {"grant", [](json v) { return refusal(read_grant(std::move(v))); }},
        {"provider", [](json v) { return refusal(read_provider_info(std::move(v))); }},
        {"report", [](json v) { return refusal(read_model_report(std::move(v))); }},
        {"catalog", [](json v) { return refusal(read_model_catalog(std::move(v))); }},
        {"option", [](json v) { return refusal(read_model_option(std::move(v))); }},
    };
    // at() throws std::out_of_range for an unknown name; operator[] is not available on a const
    // map. The value is moved on because this function owns it and does not use it again.
    return readers.at(reader)(std::move(value));
}

// Many rows hold more than one fault, so they also fix which one is reported. Missing members are
// named in the order of the record: a report without default_model and manual names default_model,
// and a grant without user_code and interval names user_code. A new member placed elsewhere in
// that order can change these messages.
TEST(AnswerRecords, RefuseWithTheExactMessage) {
    // Members shared by the two rows with a bad status. They are all valid, so the status is the
    // only thing left to refuse. There are no braces here, because each row adds default_model
    // before it and status after it.
    const std::string report_tail = R"("env_file": "e", "manual": null, "provider": null)";
    // A short array reports the length it has and the length needed: ["t"] gives 1 against 2. An
    // array that is too long gets the "fewer elements" text with its full length, so [[], 1, 2]
    // gives 3 for a catalog that takes one. Numbers are worded by how they were parsed: 6e2 is a
    // float and prints as 600.0, and 18446744073709551616, one above the largest u64, no longer
    // fits an integer and is also reported as a float.
    const std::vector<RefusalCase> cases = {
        // The whole answer of the wrong kind.
        {"grant", "null", "invalid type: null, expected struct Grant"},
        {"session", "5", "invalid type: integer `5`, expected struct Session"},
        {"page", "\"x\"", "invalid type: string \"x\", expected struct Page"},
        {"provider", "true", "invalid type: boolean `true`, expected struct ProviderInfo"},
        {"report", "1.5", "invalid type: floating point `1.5`, expected struct ModelReport"},
        {"catalog", "-3", "invalid type: integer `-3`, expected struct ModelCatalog"},
        {"option", "null", "invalid type: null, expected struct ModelOption"},
        // Keys compare byte for byte.
        {"session", R"({"Token": "t", "expires_at": "2030-01-02T03:04:05Z"})",
         "missing field `token`"},
        // Positional arrays of the wrong length.
        {"session", R"(["t"])", "invalid length 1, expected struct Session with 2 elements"},
        {"session", "[]", "invalid length 0, expected struct Session with 2 elements"},
        {"session", R"(["t", "2030-01-02T03:04:05Z", null])",
         "invalid length 3, expected fewer elements in array"},
        {"page", "[[], false]", "invalid length 2, expected struct Page with 3 elements"},
        {"grant", R"(["d", "u", "v", 1])",
         "invalid length 4, expected struct Grant with 5 elements"},
        {"provider", R"(["file", "openai", "u"])",
         "invalid length 3, expected struct ProviderInfo with 4 elements"},
        {"report", R"(["e", null, null, null])",
         "invalid length 4, expected struct ModelReport with 5 elements"},
        {"catalog", "[]", "invalid length 0, expected struct ModelCatalog with 1 element"},
        {"catalog", "[[], 1, 2]", "invalid length 3, expected fewer elements in array"},
        {"option", R"(["a"])", "invalid length 1, expected struct ModelOption with 2 elements"},
        // A bad element is reported before the length.
        {"session", R"([1])", "invalid type: integer `1`, expected a string"},
        // Member kinds.
        {"session", R"({"token": "t", "expires_at": 12})",
         "invalid type: integer `12`, expected an RFC 3339 formatted date and time string"},
        {"session", R"({"token": null, "expires_at": "2030-01-02T03:04:05Z"})",
         "invalid type: null, expected a string"},
        {"session", R"({"token": "t", "expires_at": "2030-01-02T03:04:05+05:60"})",
         "input is out of range"},
        {"session", R"({"token": "t", "expires_at": "2030-01-02T03:04:05Z x"})", "trailing input"},
        {"session", R"(["t", "2030-01-02T03:04:05"])", "premature end of input"},
        {"page", R"({"items": {}, "has_more": true})", "invalid type: map, expected a sequence"},
        {"page", R"({"has_more": 1, "items": 5})", "invalid type: integer `1`, expected a boolean"},
        {"page", R"({"items": [], "has_more": false, "next_cursor": 3})",
         "invalid type: integer `3`, expected a string"},
        {"page", R"({"items": []})", "missing field `has_more`"},
        {"grant", R"({"device_code": "d", "user_code": "u", "verification_uri": "v",
                      "expires_in": -1, "interval": 5})",
         "invalid value: integer `-1`, expected u64"},
        {"grant", R"({"device_code": "d", "user_code": "u", "verification_uri": "v",
                      "expires_in": 600.0, "interval": 5})",
         "invalid type: floating point `600.0`, expected u64"},
        {"grant", R"({"device_code": "d", "user_code": "u", "verification_uri": "v",
                      "expires_in": 6e2, "interval": 5})",
         "invalid type: floating point `600.0`, expected u64"},
        {"grant", R"({"device_code": "d", "user_code": "u", "verification_uri": "v",
                      "expires_in": "600", "interval": 5})",
         "invalid type: string \"600\", expected u64"},
        {"grant", R"({"device_code": "d", "user_code": "u", "verification_uri": "v",
                      "expires_in": 18446744073709551616, "interval": 5})",
         "invalid type: floating point `18446744073709551616.0`, expected u64"},
        {"grant", R"({"device_code": "d", "verification_uri": "v", "expires_in": 1})",
         "missing field `user_code`"},
        {"provider", R"({"source": "file", "format": "openai", "base_url": "u"})",
         "missing field `model`"},
        {"provider", R"({"source": "File", "format": "openai", "base_url": "u", "model": null})",
         "unknown variant `File`, expected one of `environment`, `file`, `desktop`, `agent`"},
        {"provider", R"({"source": "file", "format": {"openai": {}}, "base_url": "u",
                         "model": null})",
         "invalid type: map, expected unit"},
        {"report", R"({"env_file": "e", "provider": null, "status": "missing"})",
         "missing field `default_model`"},
        {"report", R"({"default_model": null, "env_file": "e", "provider": null,
                       "status": "missing"})",
         "missing field `manual`"},
        {"report", "{}", "missing field `env_file`"},
        {"report", R"({"default_model": null, )" + report_tail + R"(, "status": {"connected": 1}})",
         "invalid type: integer `1`, expected unit"},
        {"report", R"({"default_model": null, )" + report_tail + R"(, "status": "Connected"})",
         "unknown variant `Connected`, expected one of `missing`, `model_missing`, `invalid`, "
         "`unverified`, `connected`, `rejected`, `unavailable`"},
        {"report", R"({"default_model": null, "env_file": "e", "manual": 7, "provider": null,
                       "status": "missing"})",
         "invalid type: integer `7`, expected struct ProviderInfo"},
        {"report", R"({"default_model": null, "env_file": "e", "manual": null,
                       "provider": ["agent", "openai"], "status": "missing"})",
         "invalid length 2, expected struct ProviderInfo with 4 elements"},
        {"catalog", R"({"models": [{"id": "a"}]})", "missing field `name`"},
        {"catalog", R"({"models": [["a", "A"], 5]})",
         "invalid type: integer `5`, expected struct ModelOption"},
        {"catalog", R"({"models": {}})", "invalid type: map, expected a sequence"},
        {"catalog", "{}", "missing field `models`"},
    };
    for (const auto& c : cases) {
        // Names the reader and the answer in a failure, since all rows fail on the same source
        // line.
        SCOPED_TRACE(c.reader + " " + c.answer);
        // EXPECT keeps the loop going, so one run shows all rows whose message has changed.
        EXPECT_EQ(refusal_of(c.reader, parse(c.answer)), c.message);
    }
}

TEST(ReadSession, ObjectAndPositionalFormsGiveTheSameSession) {
    // The extra "user" member must be skipped, nested values included, and must not count as an
    // error.
    auto from_object = read_session(parse(
        R"({"token": "tok", "expires_at": "2030-01-02T03:04:05Z", "user": {"id": [1, {}]}})"));
    // The date is written differently on purpose, with a space and " UTC", so equality below shows
    // that both spellings give the same instant.
    auto from_array = read_session(parse(R"(["tok", "2030-01-02 03:04:05 UTC"])"));
    // Dereferencing an std::expected that holds an error is undefined, so both results are
    // asserted before the comparisons.
    ASSERT_TRUE(from_object.has_value()) << from_object.error();
    ASSERT_TRUE(from_array.has_value()) << from_array.error();
    EXPECT_EQ(*from_object, *from_array);
    EXPECT_EQ(from_object->token, "tok");
    EXPECT_EQ(format_rfc3339_utc(from_object->expires_at), "2030-01-02T03:04:05Z");
}

TEST(ReadSession, ConvertsTheOffsetAndKeepsALeapSecond) {
    // Taking 05:30 from 03:04:05 goes back past midnight to 21:34:05 on the first of January. The
    // fraction has twelve digits and is cut to nine, not rounded: rounding would end in 790
    // instead of 789.
    auto shifted = read_session(parse(R"(["tok", "2030-01-02T03:04:05.123456789987+05:30"])"));
    ASSERT_TRUE(shifted.has_value()) << shifted.error();
    EXPECT_EQ(format_rfc3339_utc(shifted->expires_at), "2030-01-01T21:34:05.123456789Z");

    // Second 60 must survive reading and formatting as it is, without rolling over to 00:00:00 of
    // the next day.
    auto leap = read_session(parse(R"({"token": "t", "expires_at": "2030-06-30T23:59:60Z"})"));
    ASSERT_TRUE(leap.has_value()) << leap.error();
    EXPECT_TRUE(leap->expires_at.is_leap_second());
    EXPECT_EQ(format_rfc3339_utc(leap->expires_at), "2030-06-30T23:59:60Z");
}

TEST(ReadPage, CursorIsOptionalInTheObjectButNotInTheArray) {
    // A missing cursor and a null cursor give the same page in the object form. The array form has
    // to spell out the null, because its elements are known by position only; the refusal table
    // rejects the two-element array.
    for (const char* text :
         {R"({"items": [], "has_more": false})",
          R"({"items": [], "has_more": false, "next_cursor": null})", R"([[], false, null])"}) {
        SCOPED_TRACE(text);
        auto page = read_page(parse(text));
        ASSERT_TRUE(page.has_value()) << page.error();
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ(*page, (Page{{}, false, std::nullopt}));
    }
    // An empty cursor is still a cursor. It must stay apart from std::nullopt, so a reader must
    // not treat the empty string as absent.
    auto with_cursor = read_page(parse(R"({"items": [], "has_more": true, "next_cursor": ""})"));
    ASSERT_TRUE(with_cursor.has_value());
    EXPECT_EQ(with_cursor->next_cursor, std::optional<std::string>(""));
}

TEST(ReadPage, HoldsItemsUnchangedAndInOrder) {
    auto page = read_page(parse(R"({"items": [1, "a", null, {"b": [true]}], "has_more": true,
                                    "next_cursor": "c2"})"));
    ASSERT_TRUE(page.has_value()) << page.error();
    // Stops the test on a wrong count, so that the index reads below stay in bounds.
    ASSERT_EQ(page->items.size(), 4u);
    // The JSON library compares integers by value across its signed and unsigned kinds, so this
    // checks the number and not how it is stored.
    EXPECT_EQ(page->items[0], json(1u));
    EXPECT_EQ(page->items[1], json("a"));
    EXPECT_TRUE(page->items[2].is_null());
    EXPECT_EQ(page->items[3], parse(R"({"b": [true]})"));
    EXPECT_TRUE(page->has_more);
    EXPECT_EQ(page->next_cursor, std::optional<std::string>("c2"));
}

TEST(ReadPage, MovesTheItemsOutOfTheAnswer) {
    // The text has to be longer than the inline buffer of std::string. Then its characters sit in
    // a heap block that a move hands over and a copy would replace, which makes the address a test
    // for copying.
    json answer = parse(R"({"items": [{"text": "a long enough message body to live on the heap"}],
                            "has_more": false})");
    const std::string* held = &answer["items"][0]["text"].get_ref<const std::string&>();
    // Taken before the answer is moved from. Afterwards the pointer is only compared, not read
    // through.
    const char* storage = held->data();
    auto page = read_page(std::move(answer));
    ASSERT_TRUE(page.has_value());
    // The element's text still lives in the buffer the parser allocated.
    EXPECT_EQ(page->items[0]["text"].get_ref<const std::string&>().data(), storage);
}

TEST(ReadGrant, AcceptsTheWholeUnsignedRange) {
    // 18446744073709551615 is the largest 64-bit unsigned value and must arrive exactly, without a
    // detour through a double. The table above refuses the next number up. An interval of 0 is
    // accepted, and the unknown "extra" is skipped.
    auto grant = read_grant(parse(R"({"device_code": "d", "user_code": "U-1",
        "verification_uri": "https://x/y", "expires_in": 18446744073709551615, "interval": 0,
        "extra": [1, 2]})"));
    ASSERT_TRUE(grant.has_value()) << grant.error();
    EXPECT_EQ(*grant, (Grant{"d", "U-1", "https://x/y", 18446744073709551615u, 0}));

    // The array order is device_code, user_code, verification_uri, expires_in, interval. The two
    // numbers differ so that a swap would be noticed.
    auto positional = read_grant(parse(R"(["d", "U-1", "https://x/y", 600, 5])"));
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_EQ(positional->expires_in, 600u);
    EXPECT_EQ(positional->interval, 5u);
}

TEST(ReadModelReport, ReadsNestedProvidersInEitherForm) {
    // Mixes the forms within one answer: manual is an object and provider an array. An enum value
    // may be a plain string or an object with one key and null, so {"connected": null} reads as
    // Connected; a payload other than null is refused in the table above. The unknown members
    // "key" and "other" are skipped at both levels.
    auto report = read_model_report(parse(R"({"env_file": "/home/u/.env", "default_model": "m1",
        "manual": {"source": "desktop", "format": {"anthropic": null}, "base_url": "https://a",
                   "model": null, "key": "ignored"},
        "provider": ["environment", "openai", "u", null], "status": {"connected": null},
        "other": 1})"));
    ASSERT_TRUE(report.has_value()) << report.error();
    const ProviderInfo manual{ProviderSource::Desktop, ProviderFormat::Anthropic, "https://a",
                              std::nullopt};
    const ProviderInfo provider{ProviderSource::Environment, ProviderFormat::Openai, "u",
                                std::nullopt};
    EXPECT_EQ(*report,
              (ModelReport{"/home/u/.env", "m1", manual, provider, ModelStatus::Connected}));

    // The nullable members are written out as null, since leaving out default_model or manual is
    // refused in the table above.
    auto without = read_model_report(parse(
        R"({"env_file": "e", "default_model": null, "manual": null, "provider": null,
            "status": "model_missing"})"));
    ASSERT_TRUE(without.has_value()) << without.error();
    EXPECT_EQ(*without, (ModelReport{"e", std::nullopt, std::nullopt, std::nullopt,
                                     ModelStatus::ModelMissing}));

    // The array order is env_file, default_model, manual, provider, status. A nested provider
    // array is read inside it by the same rules.
    auto positional = read_model_report(parse(R"(["e", null, null, ["agent", "openai", "u", "m"],
                                                  "rejected"])"));
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_EQ(positional->provider->model, std::optional<std::string>("m"));
    EXPECT_EQ(positional->status, ModelStatus::Rejected);
}

TEST(ReadModelCatalog, KeepsTheOrderOfItsOptions) {
    // An empty list is a valid catalog, while a missing "models" member is refused.
    auto empty = read_model_catalog(parse(R"({"models": []})"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->models.empty());

    // The ids arrive as b, then a, so sorting by id would fail the check. The second option has
    // name before id, which must not matter in an object.
    auto catalog = read_model_catalog(
        parse(R"({"models": [["b", "B"], {"name": "A", "id": "a", "owner": null}]})"));
    ASSERT_TRUE(catalog.has_value()) << catalog.error();
    EXPECT_EQ(catalog->models, (std::vector<ModelOption>{{"b", "B"}, {"a", "A"}}));

    // The outer brackets are the catalog as a one-element array, the middle ones its list of
    // models, and the inner ones a single option.
    auto positional = read_model_catalog(parse(R"([[["x", "X"]]])"));
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_EQ(positional->models, (std::vector<ModelOption>{{"x", "X"}}));
}

}  // namespace
}  // namespace orvek
