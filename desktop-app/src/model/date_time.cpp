/*
 * Converts between date and time text, calendar fields and instants, and moves instants by a
 * duration without overflow. An instant is a count of Unix seconds plus nanoseconds; nanoseconds
 * of one whole second or more mark a leap second, which is stored on the :59 before it. Parsing
 * consumes the text from left to right, checks each field and then resolves the fields to UTC,
 * while formatting goes back through the calendar fields. Results that could leave the admitted
 * years pass through one range check, which gives an empty optional instead of an instant.
 */
#include "model/date_time.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace orvek {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil), exact for every year this module admits.
constexpr std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    // The year is counted from March, which puts the leap day at its very end; January and
    // February therefore belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Integer division truncates towards zero, so negative years are shifted first to round down:
    // year -1 gives era -1 and year_of_era 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;
    // The first term is the number of days before the month, counted from March: April is 1 and
    // gives 155 / 5 = 31, May is 2 and gives 308 / 5 = 61.
    const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // For 2000-03-01 the era is 5 and day_of_era is 0, so the result is 5 * 146097 - 719468 =
    // 11017.
    return era * 146'097 + day_of_era - 719'468;
}

struct CivilDate {
    std::int64_t year;
    std::uint32_t month;
    std::uint32_t day;
};

// The inverse of days_from_civil. Day -1 becomes 719467, which is era 4, day_of_era 135079,
// year_of_era 369 and day_of_year 305: 31 December 1969.
constexpr CivilDate civil_from_days(std::int64_t days) {
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const std::int64_t day_of_era = days - era * 146'097;
    // The corrections take out the leap days before the division by 365. The last one matters on
    // the final day of an era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would
    // give 400.
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<std::uint32_t>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const auto month =
        static_cast<std::uint32_t>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    // January and February go back to the calendar year that follows the March-based one.
    return CivilDate{year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool is_leap_year(std::int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// month must already be 1 to 12, because it indexes the table unchecked.
constexpr std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
    constexpr std::array<std::uint32_t, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

// Both bounds are inclusive: the first second of the lowest admitted year and the last second of
// the highest.
constexpr std::int64_t kMinSeconds = days_from_civil(kMinInstantYear, 1, 1) * kSecondsPerDay;
constexpr std::int64_t kMaxSeconds =
    days_from_civil(kMaxInstantYear, 12, 31) * kSecondsPerDay + kSecondsPerDay - 1;

// These pin the epoch in one direction and the day before it in the other, so a slip in the shared
// day offset stops the build.
static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(civil_from_days(-1).year == 1969 && civil_from_days(-1).day == 31);

// The parser's failure kinds, each with the one text the callers see.
enum class ParseFailure { invalid, too_short, too_long, out_of_range, impossible };

std::string message_of(ParseFailure failure) {
    switch (failure) {
        case ParseFailure::invalid:
            return "input contains invalid characters";
        case ParseFailure::too_short:
            return "premature end of input";
        case ParseFailure::too_long:
            return "trailing input";
        case ParseFailure::out_of_range:
            return "input is out of range";
        case ParseFailure::impossible:
            return "no possible date and time matching input";
    }
    // Reached only when the value is none of the named failures; the switch returns for each of
    // those.
    return "input contains invalid characters";
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Decodes one UTF-8 sequence at the front of `text`; gives the code point and
// its length, or length 0 when the bytes are no valid sequence.
struct Decoded {
    char32_t code_point = 0;
    std::size_t length = 0;
};

Decoded decode_utf8(std::string_view text) {
    // Length 0 also stands for the end of the text, which is what stops the loops that skip
    // blanks.
    if (text.empty()) return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return {};
    }
    // A sequence cut off by the end of the text counts as undecodable, and this check keeps the
    // loop below inside the view.
    if (text.size() < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return {};
        // Each continuation byte adds six bits: for E2 80 A8 the value goes from 0x2 to 0x80 to
        // 0x2028.
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length};
}

// The characters with the Unicode White_Space property.
bool is_blank(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Three bytes in UTF-8, so read_offset matches it as a prefix and removes its full size, unlike
// the one-byte "+" and "-".
constexpr std::string_view kMinusSign = "\u2212";

// Reads the text from left to right; every step either advances or names the
// failure, and the first failure ends the read.
class DateTimeReader {
  public:
    // Only views the text, which must outlive the reader. Reading uses the view up, so one reader
    // serves one call of read.
    explicit DateTimeReader(std::string_view text) : rest_(text) {}

    std::expected<Instant, ParseFailure> read() {
        // Date: year, "-", month, "-", day, each number after optional blanks.
        auto year = read_year();
        if (!year) return std::unexpected(year.error());
        // At most two digits are taken and a third is left for the next step: month 123 reads as
        // 12 and then fails on the 3, where "-" is expected.
        auto month = read_separated_field('-', 2, 1, 12);
        if (!month) return std::unexpected(month.error());
        auto day = read_separated_field('-', 2, 1, 31);
        if (!day) return std::unexpected(day.error());

        // Exactly one date-time separator directly after the day's digits.
        if (rest_.empty()) return std::unexpected(ParseFailure::too_short);
        // A space is a full separator, and further blanks may follow it before the hour. A space
        // before "T" is refused, since the space is then the separator and "T" is no digit.
        if (rest_[0] != 'T' && rest_[0] != 't' && rest_[0] != ' ') {
            return std::unexpected(ParseFailure::invalid);
        }
        rest_.remove_prefix(1);

        auto hour = read_field(2, 0, 23);
        if (!hour) return std::unexpected(hour.error());
        auto minute = read_separated_field(':', 2, 0, 59);
        if (!minute) return std::unexpected(minute.error());
        // 60 is let through for a leap second, in whatever minute it stands; resolve turns it into
        // the stored form.
        auto second = read_separated_field(':', 2, 0, 60);
        if (!second) return std::unexpected(second.error());
        auto fraction = read_fraction();
        if (!fraction) return std::unexpected(fraction.error());

        skip_blanks();
        auto offset = read_offset();
        if (!offset) return std::unexpected(offset.error());
        skip_blanks();
        if (!rest_.empty()) return std::unexpected(ParseFailure::too_long);

        return resolve(*year, *month, *day, *hour, *minute, *second, *fraction, *offset);
    }

  private:
    void skip_blanks() {
        for (;;) {
            const Decoded next = decode_utf8(rest_);
            if (next.length == 0 || !is_blank(next.code_point)) return;
            rest_.remove_prefix(next.length);
        }
    }

    // One to `max_digits` ASCII digits (at least one is required).
    std::expected<std::int64_t, ParseFailure> read_digits(std::size_t max_digits) {
        if (rest_.empty()) return std::unexpected(ParseFailure::too_short);
        if (!is_ascii_digit(rest_[0])) return std::unexpected(ParseFailure::invalid);
        std::int64_t value = 0;
        std::size_t count = 0;
        while (count < max_digits && count < rest_.size() && is_ascii_digit(rest_[count])) {
            const int digit = rest_[count] - '0';
            // Tested before the multiplication, so the result cannot overflow: at
            // 922337203685477580 another 7 still fits, while an 8 is out of range.
            if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
                return std::unexpected(ParseFailure::out_of_range);
            }
            value = value * 10 + digit;
            ++count;
        }
        rest_.remove_prefix(count);
        return value;
    }

    // Blanks, then a number of one to `max_digits` digits within min..max.
    std::expected<std::uint32_t, ParseFailure> read_field(std::size_t max_digits, std::int64_t min,
                                                          std::int64_t max) {
        skip_blanks();
        auto value = read_digits(max_digits);
        if (!value) return std::unexpected(value.error());
        if (*value < min || *value > max) return std::unexpected(ParseFailure::out_of_range);
        return static_cast<std::uint32_t>(*value);
    }

    // Blanks, the separator, then a field as above.
    std::expected<std::uint32_t, ParseFailure> read_separated_field(char separator,
                                                                    std::size_t max_digits,
                                                                    std::int64_t min,
                                                                    std::int64_t max) {
        skip_blanks();
        if (rest_.empty()) return std::unexpected(ParseFailure::too_short);
        if (rest_[0] != separator) return std::unexpected(ParseFailure::invalid);
        rest_.remove_prefix(1);
        return read_field(max_digits, min, max);
    }

    // Blanks, then one to four digits, or a sign and any number of digits.
    std::expected<std::int64_t, ParseFailure> read_year() {
        skip_blanks();
        if (!rest_.empty() && (rest_[0] == '+' || rest_[0] == '-')) {
            const bool negative = rest_[0] == '-';
            rest_.remove_prefix(1);
            // With a sign the digits are not limited in number, so leading zeros are fine;
            // read_digits itself stops a value beyond 64 bits, which also makes the negation below
            // harmless.
            auto digits = read_digits(std::numeric_limits<std::size_t>::max());
            if (!digits) return std::unexpected(digits.error());
            const std::int64_t year = negative ? -*digits : *digits;
            if (year < std::numeric_limits<std::int32_t>::min() ||
                year > std::numeric_limits<std::int32_t>::max()) {
                return std::unexpected(ParseFailure::out_of_range);
            }
            return year;
        }
        // Without a sign 12024-01-01 reads as year 1202 and then fails on the 4; such a year has
        // to be written +12024.
        return read_digits(4);
    }

    // Optionally "." and at least one digit directly after the second; digits
    // beyond the ninth are skipped, which truncates to nanoseconds.
    std::expected<std::uint32_t, ParseFailure> read_fraction() {
        if (rest_.empty() || rest_[0] != '.') return 0u;
        rest_.remove_prefix(1);
        const std::size_t before = rest_.size();
        auto digits = read_digits(9);
        if (!digits) return std::unexpected(digits.error());
        std::int64_t nanos = *digits;
        // Scales by the digits consumed: ".5" gives 5 after one digit and is multiplied by ten
        // eight times, to 500000000.
        for (std::size_t used = before - rest_.size(); used < 9; ++used) nanos *= 10;
        while (!rest_.empty() && is_ascii_digit(rest_[0])) rest_.remove_prefix(1);
        return static_cast<std::uint32_t>(nanos);
    }

    // "UTC" (any case), "Z"/"z", or a sign with two hour digits, a run of ":"
    // and blanks, and two minute digits. Gives the offset in seconds east.
    std::expected<std::int32_t, ParseFailure> read_offset() {
        if (rest_.size() >= 3 && (rest_[0] == 'U' || rest_[0] == 'u') &&
            (rest_[1] == 'T' || rest_[1] == 't') && (rest_[2] == 'C' || rest_[2] == 'c')) {
            rest_.remove_prefix(3);
            return 0;
        }
        if (!rest_.empty() && (rest_[0] == 'Z' || rest_[0] == 'z')) {
            rest_.remove_prefix(1);
            return 0;
        }
        // The offset is mandatory: a text that ends after the time is too short and is not taken
        // as UTC.
        if (rest_.empty()) return std::unexpected(ParseFailure::too_short);
        bool negative = false;
        if (rest_[0] == '+') {
            rest_.remove_prefix(1);
        } else if (rest_[0] == '-') {
            negative = true;
            rest_.remove_prefix(1);
        } else if (rest_.starts_with(kMinusSign)) {
            negative = true;
            rest_.remove_prefix(kMinusSign.size());
        } else {
            return std::unexpected(ParseFailure::invalid);
        }

        // Hours need exactly two digits here, while the date and time fields also take one. Values
        // up to 99 pass this step; resolve refuses 24 hours and more.
        if (rest_.size() < 2) return std::unexpected(ParseFailure::too_short);
        if (!is_ascii_digit(rest_[0]) || !is_ascii_digit(rest_[1])) {
            return std::unexpected(ParseFailure::invalid);
        }
        const std::int32_t hours = (rest_[0] - '0') * 10 + (rest_[1] - '0');
        rest_.remove_prefix(2);

        // The run may be empty, so +0530, +05:30 and +05 : 30 read the same.
        for (;;) {
            if (!rest_.empty() && rest_[0] == ':') {
                rest_.remove_prefix(1);
                continue;
            }
            const Decoded next = decode_utf8(rest_);
            if (next.length == 0 || !is_blank(next.code_point)) break;
            rest_.remove_prefix(next.length);
        }

        if (rest_.size() < 2) return std::unexpected(ParseFailure::too_short);
        const char tens = rest_[0];
        const char ones = rest_[1];
        if (!is_ascii_digit(tens) || !is_ascii_digit(ones)) {
            return std::unexpected(ParseFailure::invalid);
        }
        if (tens > '5') return std::unexpected(ParseFailure::out_of_range);
        const std::int32_t minutes = (tens - '0') * 10 + (ones - '0');
        rest_.remove_prefix(2);

        // +05:30 gives 19800 and -08:00 gives -28800.
        const std::int32_t seconds = hours * 3600 + minutes * 60;
        return negative ? -seconds : seconds;
    }

    // The fields read become one instant: the date must exist, the year and
    // the offset must be in range, and the UTC instant must be representable.
    static std::expected<Instant, ParseFailure> resolve(std::int64_t year, std::uint32_t month,
                                                        std::uint32_t day, std::uint32_t hour,
                                                        std::uint32_t minute, std::uint32_t second,
                                                        std::uint32_t fraction,
                                                        std::int32_t offset) {
        // The fields were only limited to month 12 and day 31, so 30 February is caught here, as
        // out of range. The month limit set in read is what allows the call of days_in_month.
        if (year < kMinInstantYear || year > kMaxInstantYear || day > days_in_month(year, month)) {
            return std::unexpected(ParseFailure::out_of_range);
        }
        if (offset <= -kSecondsPerDay || offset >= kSecondsPerDay) {
            return std::unexpected(ParseFailure::out_of_range);
        }
        // Second 60 is stored as second 59 plus a full second of nanoseconds: 23:59:60.5 becomes
        // 23:59:59 with 1500000000.
        const bool leap = second == 60;
        const std::int64_t local = days_from_civil(year, month, day) * kSecondsPerDay +
                                   hour * 3600 + minute * 60 + (leap ? 59 : second);
        // East is positive, so the offset is subtracted: 2000-03-01T00:00:00+05:30 is 951868800 -
        // 19800 = 951849000, 18:30 on the day before. Offsets are whole minutes, so a leap second
        // still sits on a :59 afterwards.
        const std::int64_t utc = local - offset;
        auto instant = Instant::from_unix(utc, fraction + (leap ? kNanosPerSecond : 0));
        // The local year was already in range, so only the offset can have pushed the instant past
        // either end.
        if (!instant) return std::unexpected(ParseFailure::impossible);
        return *instant;
    }

    std::string_view rest_;
};

std::string format_year(std::int32_t year) {
    char buffer[16];
    // Years outside 0 to 9999 carry a sign, which read_year needs to accept more than four digits:
    // 12024 gives +12024, and -5 gives -0005.
    if (year >= 0 && year <= 9999) {
        std::snprintf(buffer, sizeof buffer, "%04d", year);
    } else {
        std::snprintf(buffer, sizeof buffer, "%c%04d", year < 0 ? '-' : '+', std::abs(year));
    }
    return buffer;
}

// The date, `separator`, the time with its shortest exact fraction.
std::string format_date_time(Instant instant, char separator) {
    const CivilDateTime civil = instant.to_civil();
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "-%02u-%02u%c%02u:%02u:%02u", civil.month, civil.day,
                  separator, civil.hour, civil.minute, civil.second);
    // The buffer's text is copied here, which frees the buffer for the fraction below.
    std::string text = format_year(civil.year) + buffer;
    const std::uint32_t nanos = civil.nanosecond;
    if (nanos == 0) return text;
    // The fraction has three, six or nine digits: 500000000 gives .500, 250000 gives .000250 and
    // 1500 gives .000001500.
    if (nanos % 1'000'000 == 0) {
        std::snprintf(buffer, sizeof buffer, ".%03u", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
        std::snprintf(buffer, sizeof buffer, ".%06u", nanos / 1'000);
    } else {
        std::snprintf(buffer, sizeof buffer, ".%09u", nanos);
    }
    return text + buffer;
}

}  // namespace

std::optional<Instant> Instant::from_unix(std::int64_t seconds, std::uint32_t nanos) {
    // Nanoseconds may run to just under two seconds, the upper half being a leap second. Whether
    // the second is a :59 is not checked here; the functions in this module pass such nanoseconds
    // only with one, and to_civil relies on it.
    if (seconds < kMinSeconds || seconds > kMaxSeconds || nanos >= 2 * kNanosPerSecond) {
        return std::nullopt;
    }
    return Instant(seconds, nanos);
}

std::optional<Instant> Instant::from_civil(const CivilDateTime& civil) {
    // The order of the conditions matters: the month is tested before days_in_month uses it as an
    // index.
    if (civil.year < kMinInstantYear || civil.year > kMaxInstantYear || civil.month < 1 ||
        civil.month > 12 || civil.day < 1 || civil.day > days_in_month(civil.year, civil.month) ||
        civil.hour > 23 || civil.minute > 59 || civil.second > 60 ||
        civil.nanosecond >= kNanosPerSecond) {
        return std::nullopt;
    }
    // Has to encode second 60 just as DateTimeReader::resolve does, or the same time would give
    // different instants from fields and from text.
    const bool leap = civil.second == 60;
    const std::int64_t seconds =
        days_from_civil(civil.year, civil.month, civil.day) * kSecondsPerDay + civil.hour * 3600 +
        civil.minute * 60 + (leap ? 59 : civil.second);
    return from_unix(seconds, civil.nanosecond + (leap ? kNanosPerSecond : 0));
}

Instant Instant::from_sys_time(std::chrono::sys_time<std::chrono::nanoseconds> time) {
    // Every sys_time<nanoseconds> (1677..2262) lies well inside the range.
    const auto count = time.time_since_epoch().count();
    // Truncation leaves a negative remainder before the epoch: a count of -1 gives 0 and -1, which
    // the branch turns into second -1 with 999999999 nanoseconds.
    std::int64_t seconds = count / kNanosPerSecond;
    std::int64_t nanos = count % kNanosPerSecond;
    if (nanos < 0) {
        nanos += kNanosPerSecond;
        --seconds;
    }
    return Instant(seconds, static_cast<std::uint32_t>(nanos));
}

Instant Instant::now() {
    // The tick of system_clock differs between platforms, so it is brought to nanoseconds first.
    return from_sys_time(
        std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

Instant Instant::min() { return Instant(kMinSeconds, 0); }

// Ends in the leap-second half of the last second, so the latest instant is shown with second 60.
Instant Instant::max() { return Instant(kMaxSeconds, 2 * kNanosPerSecond - 1); }

CivilDateTime Instant::to_civil() const {
    // Rounds down for times before the epoch: second -1 becomes second 86399 of day -1, which is
    // 1969-12-31 23:59:59.
    std::int64_t days = seconds_ / kSecondsPerDay;
    std::int64_t second_of_day = seconds_ % kSecondsPerDay;
    if (second_of_day < 0) {
        second_of_day += kSecondsPerDay;
        --days;
    }
    const CivilDate date = civil_from_days(days);
    CivilDateTime civil;
    civil.year = static_cast<std::int32_t>(date.year);
    civil.month = date.month;
    civil.day = date.day;
    civil.hour = static_cast<std::uint32_t>(second_of_day / 3600);
    civil.minute = static_cast<std::uint32_t>(second_of_day / 60 % 60);
    // A leap second is stored on the :59, so adding one shows it as 60.
    civil.second = static_cast<std::uint32_t>(second_of_day % 60) + (is_leap_second() ? 1 : 0);
    civil.nanosecond = subsecond_nanos();
    return civil;
}

std::optional<Instant> checked_add(Instant instant, std::chrono::nanoseconds delta) {
    const std::int64_t delta_ns = delta.count();
    const std::int64_t seconds = instant.unix_seconds();
    std::int64_t nanos = instant.nanos();
    // From 23:59:60.5, a move of +0.5 s ends at 00:00:00.0 and one of -0.6 s at 23:59:59.9.
    if (instant.is_leap_second()) {
        const std::int64_t into_leap = nanos - kNanosPerSecond;
        // At 23:59:60.5, moves from -0.5 s to just under +0.5 s stay inside the leap second and
        // keep its encoding.
        const bool stays =
            delta_ns >= 0 ? delta_ns < kNanosPerSecond - into_leap : delta_ns >= -into_leap;
        if (stays) return Instant::from_unix(seconds, static_cast<std::uint32_t>(nanos + delta_ns));
        // Forwards the rest of the move continues from the next second, so the
        // leap second's own part counts as if it were the :59; backwards the
        // whole leap second lies between it and the :59.
        if (delta_ns > 0) nanos = into_leap;
    }
    // nanos lies in 0..2e9 here; the move is split into seconds and nanoseconds
    // so that no step can overflow.
    std::int64_t total_nanos = nanos + delta_ns % kNanosPerSecond;
    // From .2 a move of -0.5 s gives -300000000; the correction below makes that 700000000 with a
    // carry of -1.
    std::int64_t carry = total_nanos / kNanosPerSecond;
    total_nanos %= kNanosPerSecond;
    if (total_nanos < 0) {
        total_nanos += kNanosPerSecond;
        --carry;
    }
    std::int64_t result_seconds = 0;
    if (__builtin_add_overflow(seconds, delta_ns / kNanosPerSecond, &result_seconds) ||
        __builtin_add_overflow(result_seconds, carry, &result_seconds)) {
        return std::nullopt;
    }
    // total_nanos is below one second here, so a move that starts outside a leap second never ends
    // in one. The result may still lie outside the admitted years and then gives nothing.
    return Instant::from_unix(result_seconds, static_cast<std::uint32_t>(total_nanos));
}

std::optional<Instant> checked_add_seconds(Instant instant, std::int64_t seconds) {
    // A move of zero returns early to keep a leap second as it is; the path below would turn it
    // into an ordinary second.
    if (seconds == 0) return instant;
    std::int64_t base = instant.unix_seconds();
    // A whole-second move always leaves a leap second: forwards it counts as
    // the :59 (23:59:60.5 + 1 s is 00:00:00.5), backwards as the second after
    // it (23:59:60.5 - 1 s is 23:59:59.5).
    if (instant.is_leap_second() && seconds < 0) base += 1;
    std::int64_t result = 0;
    if (__builtin_add_overflow(base, seconds, &result)) return std::nullopt;
    return Instant::from_unix(result, instant.subsecond_nanos());
}

std::expected<Instant, std::string> parse_rfc3339(std::string_view text) {
    // Reads more than strict RFC 3339: blanks between the fields, "UTC" as the offset and signed
    // years are accepted too.
    auto result = DateTimeReader(text).read();
    if (!result) return std::unexpected(message_of(result.error()));
    return *result;
}

std::string format_rfc3339_utc(Instant instant) { return format_date_time(instant, 'T') + "Z"; }

// parse_rfc3339 reads this form back: the space serves as the separator, and the blank before
// "UTC" is skipped.
std::string format_revision_expiry(Instant instant) {
    return format_date_time(instant, ' ') + " UTC";
}

}  // namespace orvek
