/*
 * Checks parse_rfc3339, which turns text into an Instant or an error message, the two formatters
 * that write an Instant back, and the limits and arithmetic of Instant itself. Tables of text
 * drive most parsing and formatting tests; accepted text is compared through to_civil, whose
 * fields are in UTC, and formatted text is parsed again to show that nothing was lost. Leap
 * seconds and times before 1970 come up throughout, as they are the cases where seconds and
 * nanoseconds are easiest to get wrong.
 */
#include "model/date_time.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvek {
namespace {

// Fills the fields without checking them, so tests can also build values that from_civil has to
// refuse, such as 29 February 2030.
CivilDateTime civil(std::int32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                    std::uint32_t minute, std::uint32_t second, std::uint32_t nanosecond = 0) {
    return CivilDateTime{year, month, day, hour, minute, second, nanosecond};
}

struct AcceptedCase {
    std::string text;
    // In UTC, after the offset has been applied, so the day may differ from the one in the text.
    CivilDateTime expected;
};

TEST(ParseRfc3339, AcceptsTheRelaxedForms) {
    // Local time minus offset gives UTC: 03:04:05 at +05:30 is 21:34:05 the day before, and at
    // -05:30 it is 08:34:05. The minus may also be U+2212, and colons and blanks may be mixed
    // between offset hours and minutes. A year of more than four digits needs a sign. In the row
    // at 05:29:60.25+05:30, second 60 has to be kept while hour, minute and date shift to 23:59 on
    // 30 June.
    const std::vector<AcceptedCase> cases = {
        {"2030-01-02T03:04:05Z", civil(2030, 1, 2, 3, 4, 5)},
        {"2030-01-02t03:04:05z", civil(2030, 1, 2, 3, 4, 5)},
        {"2030-1-2 3:4:5 utc", civil(2030, 1, 2, 3, 4, 5)},
        {"2030-01-02T03:04:05UtC", civil(2030, 1, 2, 3, 4, 5)},
        {" 2030 - 01 - 02T 03 : 04 : 05 Z ", civil(2030, 1, 2, 3, 4, 5)},
        {"2030-01-02T03:04:05.123456789987+05:30", civil(2030, 1, 1, 21, 34, 5, 123'456'789)},
        {"2030-01-02T03:04:05\u22120530", civil(2030, 1, 2, 8, 34, 5)},
        {"2030-01-02T03:04:05-05:30", civil(2030, 1, 2, 8, 34, 5)},
        {"2030-01-02T03:04:05+05 30", civil(2030, 1, 1, 21, 34, 5)},
        {"2030-01-02T03:04:05+05: :\u3000:30", civil(2030, 1, 1, 21, 34, 5)},
        {"+20301-01-02T00:00:00Z", civil(20301, 1, 2, 0, 0, 0)},
        {"-0001-03-01T00:00:00Z", civil(-1, 3, 1, 0, 0, 0)},
        {"2030-06-30T23:59:60Z", civil(2030, 6, 30, 23, 59, 60)},
        {"2030-07-01T05:29:60.25+05:30", civil(2030, 6, 30, 23, 59, 60, 250'000'000)},
        {"2030-01-02T03:04:05.5Z", civil(2030, 1, 2, 3, 4, 5, 500'000'000)},
        {"2028-02-29T00:00:00Z", civil(2028, 2, 29, 0, 0, 0)},
        {"2000-02-29T00:00:00Z", civil(2000, 2, 29, 0, 0, 0)},
        {"\u00a02030\u3000-\u200a01-02T03:04:05Z\u2029", civil(2030, 1, 2, 3, 4, 5)},
        {"2030-01-02T\t03:04:05Z", civil(2030, 1, 2, 3, 4, 5)},
        {"2030-01-02 \t03:04:05Z", civil(2030, 1, 2, 3, 4, 5)},
        {"2030-01-02T03:04:05\t+00:00", civil(2030, 1, 2, 3, 4, 5)},
        {"-262143-01-01T00:00:00Z", civil(-262143, 1, 1, 0, 0, 0)},
        {"+262142-12-31T23:59:59.999999999Z", civil(262142, 12, 31, 23, 59, 59, 999'999'999)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_rfc3339(c.text);
        // A failed ASSERT leaves the whole test, so the rows after a refused text do not run.
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(parsed->to_civil(), c.expected);
    }
}

TEST(ParseRfc3339, OffsetsNameTheSameInstant) {
    auto utc = parse_rfc3339("2030-01-01T21:34:05Z");
    auto shifted = parse_rfc3339("2030-01-02T03:04:05+05:30");
    ASSERT_TRUE(utc && shifted);
    EXPECT_EQ(*utc, *shifted);
    // Midnight of 1 January 2030 is 1893456000, and 21:34:05 adds 77645 seconds.
    EXPECT_EQ(utc->unix_seconds(), 1'893'533'645);
}

struct RefusedCase {
    std::string text;
    std::string message;
};

// Fixes which cause wins when several apply. Syntax is judged before the calendar: 30 February
// followed by " x" is trailing input, and only without the rest is it out of range.
TEST(ParseRfc3339, RefusesWithTheMessageOfTheCause) {
    const std::string invalid = "input contains invalid characters";
    const std::string too_short = "premature end of input";
    const std::string trailing = "trailing input";
    const std::string out_of_range = "input is out of range";
    const std::string impossible = "no possible date and time matching input";
    // An unsigned year stops after four digits, so 20301 fails at the digit where a dash is due.
    // The separator must be T or a space; a tab may follow it but not replace it. The last two
    // rows have valid local fields, but their offsets push the UTC time one minute past the first
    // or last supported year, which has a message of its own.
    const std::vector<RefusedCase> cases = {
        {"2030-01-02T03:04:05", too_short},
        {"2030-01-02T03:04:05+05", too_short},
        {"2030-01-02T03:04:05+05:3", too_short},
        {"2030-01-02T03:04:05+", too_short},
        {"2030-01-02T03:04:05.", too_short},
        {"2030-01-02", too_short},
        {"2030", too_short},
        {"", too_short},
        {"   ", too_short},
        {"2030-01-02T03:04Z", invalid},
        {"2030-01-02_03:04:05Z", invalid},
        {"2030-01-02\t03:04:05Z", invalid},
        {"20301-01-02T00:00:00Z", invalid},
        {"2030-01-02T03:04:05 .5Z", invalid},
        {"2030-01-02T03:04:05.Z", invalid},
        {"2030-01-02T03:04:05+0a:00", invalid},
        {"2030-01-02T03:04:05+05:a0", invalid},
        {"2030-01-02T03:04:05+05:6a", invalid},
        {"2030-01-02T03:04:05 GMT", invalid},
        {"2030-01-023T03:04:05Z", invalid},
        {"2030-x1-02T03:04:05Z", invalid},
        {"+-2030-01-02T03:04:05Z", invalid},
        {"2030-01-02T03:04:05Z x", trailing},
        {"2030-01-02T03:04:05+05:30:00", trailing},
        {"2030-01-02T03:04:05UTCZ", trailing},
        {"2030-02-30T00:00:00Z x", trailing},
        {"2030-01-02T03:04:05+24:00", out_of_range},
        {"2030-01-02T03:04:05+05:60", out_of_range},
        {"2030-01-02T03:04:05-99:99", out_of_range},
        {"2030-02-30T00:00:00Z", out_of_range},
        {"2029-02-29T00:00:00Z", out_of_range},
        {"1900-02-29T00:00:00Z", out_of_range},
        {"2030-13-02T03:04:05Z", out_of_range},
        {"2030-00-02T03:04:05Z", out_of_range},
        {"2030-01-32T03:04:05Z", out_of_range},
        {"2030-01-00T03:04:05Z", out_of_range},
        {"2030-01-02T24:04:05Z", out_of_range},
        {"2030-01-02T03:60:05Z", out_of_range},
        {"2030-01-02T03:04:61Z", out_of_range},
        {"+262143-01-01T00:00:00Z", out_of_range},
        {"-262144-12-31T23:59:59Z", out_of_range},
        {"+99999999999999999999-01-01T00:00:00Z", out_of_range},
        {"+262142-12-31T23:59:59-00:01", impossible},
        {"-262143-01-01T00:00:00+00:01", impossible},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_rfc3339(c.text);
        // error() may only be read when there is no value, so this has to stop the test first.
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), c.message);
    }
}

TEST(ParseRfc3339, KeepsALeapSecondApartFromTheFiftyNinth) {
    auto leap = parse_rfc3339("2030-06-30T23:59:60Z");
    auto fifty_nine = parse_rfc3339("2030-06-30T23:59:59.999999999Z");
    auto next = parse_rfc3339("2030-07-01T00:00:00Z");
    ASSERT_TRUE(leap && fifty_nine && next);
    EXPECT_TRUE(leap->is_leap_second());
    EXPECT_FALSE(fifty_nine->is_leap_second());
    // Second 60 must sort between the last nanosecond of second 59 and the next midnight. Folding
    // it into either neighbour would break one of these two comparisons.
    EXPECT_LT(*fifty_nine, *leap);
    EXPECT_LT(*leap, *next);
    EXPECT_EQ(format_rfc3339_utc(*leap), "2030-06-30T23:59:60Z");
}

TEST(ParseRfc3339, RejectsBytesThatAreNoUtf8Blank) {
    // Each text holds a multi-byte character cut short: \xc2 alone, and \xe2\x80 and \xe2\x88
    // without their third byte. They begin like the no-break space, U+2029 and U+2212, which are
    // accepted when complete, so matching only the first bytes would be wrong. Just the refusal is
    // checked, not its message.
    for (const std::string& text :
         {std::string("2030-01-02T03:04:05Z\xc2"), std::string("\xe2\x80 2030-01-02T03:04:05Z"),
          std::string("2030-01-02T03:04:05\xe2\x88")}) {
        auto parsed = parse_rfc3339(text);
        ASSERT_FALSE(parsed.has_value());
    }
}

struct FormatCase {
    std::string input;
    std::string rfc3339;
    std::string revision;
};

TEST(FormatInstant, WritesTheShortestExactFractionAndTheYearSign) {
    // The fraction has no digits, or three, six or nine, whichever is the shortest that loses
    // nothing: .25 becomes .250, while one nanosecond needs all nine. Years 0000 to 9999 have no
    // sign; outside that range a sign is written, as in +10000 and -0001, which the parser needs
    // to read them back.
    const std::vector<FormatCase> cases = {
        {"2026-03-01T12:00:00+01:00", "2026-03-01T11:00:00Z", "2026-03-01 11:00:00 UTC"},
        {"2026-03-01T11:00:00.25Z", "2026-03-01T11:00:00.250Z", "2026-03-01 11:00:00.250 UTC"},
        {"2026-03-01T11:00:00.000250Z", "2026-03-01T11:00:00.000250Z",
         "2026-03-01 11:00:00.000250 UTC"},
        {"2026-03-01T11:00:00.123456789Z", "2026-03-01T11:00:00.123456789Z",
         "2026-03-01 11:00:00.123456789 UTC"},
        {"2026-03-01T11:00:00.000000001Z", "2026-03-01T11:00:00.000000001Z",
         "2026-03-01 11:00:00.000000001 UTC"},
        {"2030-06-30T23:59:60.5Z", "2030-06-30T23:59:60.500Z", "2030-06-30 23:59:60.500 UTC"},
        {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z", "0000-01-01 00:00:00 UTC"},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z", "9999-12-31 23:59:59 UTC"},
        {"+10000-01-01T00:00:00Z", "+10000-01-01T00:00:00Z", "+10000-01-01 00:00:00 UTC"},
        {"-0001-12-31T00:00:00Z", "-0001-12-31T00:00:00Z", "-0001-12-31 00:00:00 UTC"},
        {"-262143-01-01T00:00:00Z", "-262143-01-01T00:00:00Z", "-262143-01-01 00:00:00 UTC"},
        {"1969-12-31T23:59:59.9Z", "1969-12-31T23:59:59.900Z", "1969-12-31 23:59:59.900 UTC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto parsed = parse_rfc3339(c.input);
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(format_rfc3339_utc(*parsed), c.rfc3339);
        EXPECT_EQ(format_revision_expiry(*parsed), c.revision);
        // What the session file holds reads back as the same instant.
        EXPECT_EQ(parse_rfc3339(c.rfc3339), parsed);
        // The revision form has a space for the T and ends in " UTC", both of which the parser
        // accepts.
        EXPECT_EQ(parse_rfc3339(c.revision), parsed);
    }
}

TEST(Instant, RangeLimitsAreTheRepresentableYears) {
    EXPECT_EQ(Instant::min().to_civil(), civil(kMinInstantYear, 1, 1, 0, 0, 0));
    // The largest instant is a leap second in its last nanosecond, so it reads as second 60 and
    // not 59.
    EXPECT_EQ(Instant::max().to_civil(), civil(kMaxInstantYear, 12, 31, 23, 59, 60, 999'999'999));
    EXPECT_FALSE(Instant::from_unix(Instant::min().unix_seconds() - 1, 0));
    EXPECT_FALSE(Instant::from_unix(Instant::max().unix_seconds() + 1, 0));
    // Nanoseconds go up to 1'999'999'999, as the upper half stands for a leap second. This is the
    // first value beyond that.
    EXPECT_FALSE(Instant::from_unix(0, 2'000'000'000));
    EXPECT_FALSE(Instant::from_civil(civil(2030, 2, 29, 0, 0, 0)));
    // In civil fields a leap second is written as second 60, so nanosecond has to stay below
    // 1'000'000'000 here.
    EXPECT_FALSE(Instant::from_civil(civil(2030, 1, 1, 0, 0, 0, 1'000'000'000)));
    auto leap = Instant::from_civil(civil(2030, 6, 30, 23, 59, 60, 7));
    ASSERT_TRUE(leap);
    // Second 60 with 7 nanoseconds is stored as 1'000'000'000 plus 7.
    EXPECT_EQ(leap->nanos(), 1'000'000'007u);
}

TEST(Instant, CheckedArithmeticStopsAtTheRangeAndCountsALeapSecondOnce) {
    using std::chrono::nanoseconds;
    using std::chrono::seconds;
    EXPECT_FALSE(checked_add(Instant::max(), nanoseconds(1)));
    EXPECT_FALSE(checked_add(Instant::min(), nanoseconds(-1)));
    // A plain 64-bit sum would overflow in these two calls, so the overflow has to be caught as
    // well as the range.
    EXPECT_FALSE(checked_add_seconds(Instant::min(), std::numeric_limits<std::int64_t>::min()));
    EXPECT_FALSE(checked_add_seconds(Instant::max(), std::numeric_limits<std::int64_t>::max()));

    // A quarter second before 1970, so adding half a second crosses zero and must give .250, not a
    // negative fraction.
    auto base = *parse_rfc3339("1969-12-31T23:59:59.75Z");
    EXPECT_EQ(format_rfc3339_utc(*checked_add(base, nanoseconds(500'000'000))),
              "1970-01-01T00:00:00.250Z");
    EXPECT_EQ(format_rfc3339_utc(*checked_add(base, seconds(-86'400))), "1969-12-30T23:59:59.750Z");
    EXPECT_EQ(format_rfc3339_utc(*checked_add_seconds(base, 3600)), "1970-01-01T00:59:59.750Z");

    // From 60.5, adding 0.3 stays inside the leap second at 60.8, while adding 0.6 leaves it for
    // 00:00:00.1. Going back 0.5 reaches 60.0, still a leap second. One whole second either way
    // gives 59.5 or 00:00:00.5, so the extra second is counted exactly once.
    auto leap = *parse_rfc3339("2030-06-30T23:59:60.5Z");
    EXPECT_EQ(format_rfc3339_utc(*checked_add(leap, nanoseconds(300'000'000))),
              "2030-06-30T23:59:60.800Z");
    EXPECT_EQ(format_rfc3339_utc(*checked_add(leap, nanoseconds(600'000'000))),
              "2030-07-01T00:00:00.100Z");
    EXPECT_EQ(format_rfc3339_utc(*checked_add(leap, nanoseconds(-500'000'000))),
              "2030-06-30T23:59:60Z");
    EXPECT_EQ(format_rfc3339_utc(*checked_add(leap, seconds(-1))), "2030-06-30T23:59:59.500Z");
    EXPECT_EQ(format_rfc3339_utc(*checked_add_seconds(leap, 1)), "2030-07-01T00:00:00.500Z");
    EXPECT_EQ(format_rfc3339_utc(*checked_add_seconds(leap, -1)), "2030-06-30T23:59:59.500Z");
}

TEST(Instant, NowFollowsTheSystemClock) {
    // The tick of system_clock differs between standard libraries, so the reading is cast to
    // nanoseconds for from_sys_time. It is taken first, so the comparison holds unless the clock
    // is set back in between.
    const auto before =
        std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    const Instant now = Instant::now();
    EXPECT_LE(Instant::from_sys_time(before), now);
    // One nanosecond before 1970 has to round down to second -1 with 999'999'999 nanoseconds.
    // Division that rounds toward zero would give second 0 and a negative rest.
    EXPECT_EQ(Instant::from_sys_time(
                  std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(-1))),
              *parse_rfc3339("1969-12-31T23:59:59.999999999Z"));
}

}  // namespace
}  // namespace orvek
