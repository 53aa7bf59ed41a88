#pragma once

// Instants in UTC with nanosecond resolution, the relaxed RFC 3339 reader that
// session expiries go through, and the two texts the program writes for an
// expiry (the session file's form and the session revision's form).
//
// std::chrono::sys_time<nanoseconds> cannot serve: it ends in 2262 and has no
// room for a leap second, while expiries may name years -262143..262142 and a
// leap second must stay apart from the 59th second.

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvek {

inline constexpr std::int32_t kMinInstantYear = -262143;
inline constexpr std::int32_t kMaxInstantYear = 262142;
inline constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

// A calendar date and time of day in the proleptic Gregorian calendar, UTC.
// `second` is 60 inside a leap second.
struct CivilDateTime {
    std::int32_t year = 1970;
    std::uint32_t month = 1;       // 1..12
    std::uint32_t day = 1;         // 1..31, within the month
    std::uint32_t hour = 0;        // 0..23
    std::uint32_t minute = 0;      // 0..59
    std::uint32_t second = 0;      // 0..60
    std::uint32_t nanosecond = 0;  // 0..999,999,999

    friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

// A moment in UTC: whole seconds since 1970-01-01T00:00:00Z (leap seconds not
// counted) and nanoseconds into that second. A leap second is held on the
// second it follows (the :59) with 1,000,000,000 added to the nanoseconds, so
// 23:59:60.5 is 23:59:59 with 1,500,000,000 ns: it orders after every instant
// of the 59th second and before the next minute. Only instants whose UTC date
// lies in kMinInstantYear..kMaxInstantYear can be made.
class Instant {
  public:
    // 1970-01-01T00:00:00Z.
    Instant() = default;

    // The instant of a Unix second count and its nanoseconds (below
    // 2,000,000,000; from 1,000,000,000 on it is a leap second), or none when it
    // lies outside the representable years.
    static std::optional<Instant> from_unix(std::int64_t seconds, std::uint32_t nanos);
    static std::optional<Instant> from_civil(const CivilDateTime& civil);
    static Instant from_sys_time(std::chrono::sys_time<std::chrono::nanoseconds> time);
    // The system clock's current time.
    static Instant now();
    static Instant min();
    static Instant max();

    std::int64_t unix_seconds() const { return seconds_; }
    // 0..1,999,999,999; 1,000,000,000 and above inside a leap second.
    std::uint32_t nanos() const { return nanos_; }
    bool is_leap_second() const { return nanos_ >= kNanosPerSecond; }
    std::uint32_t subsecond_nanos() const { return nanos_ % kNanosPerSecond; }
    CivilDateTime to_civil() const;

    friend auto operator<=>(const Instant&, const Instant&) = default;
    friend bool operator==(const Instant&, const Instant&) = default;

  private:
    Instant(std::int64_t seconds, std::uint32_t nanos) : seconds_(seconds), nanos_(nanos) {}

    std::int64_t seconds_ = 0;
    std::uint32_t nanos_ = 0;
};

// The instant `delta` later (or earlier, when negative), or none when that
// lies outside the representable years. A leap second counts as one second:
// leaving it forwards continues at the next minute, backwards at the :59.
std::optional<Instant> checked_add(Instant instant, std::chrono::nanoseconds delta);
std::optional<Instant> checked_add_seconds(Instant instant, std::int64_t seconds);

// Reads an RFC 3339 date-time in the relaxed forms the service's answers and
// older session files use (blanks around separators, one- or two-digit fields,
// signed long years, "UTC" or a U+2212 minus for the offset, any fraction
// length truncated to nanoseconds) and gives the UTC instant. Failures carry
// one of the fixed texts "input contains invalid characters", "premature end
// of input", "trailing input", "input is out of range" and "no possible date
// and time matching input".
std::expected<Instant, std::string> parse_rfc3339(std::string_view text);

// "2030-01-02T02:04:05.250Z": the form the session file stores. The fraction
// appears only when not zero, with 3, 6 or 9 digits, whichever is the shortest
// exact one; a leap second is written as second 60; a year outside 0..9999 gets
// its sign and at least four digits.
std::string format_rfc3339_utc(Instant instant);

// "2030-01-02 02:04:05.250 UTC": the expiry as it enters the session revision,
// with the same rules for the fraction, the leap second and the year.
std::string format_revision_expiry(Instant instant);

}  // namespace orvek
