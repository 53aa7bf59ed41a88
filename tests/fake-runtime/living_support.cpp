/*
 * Builds answers, takes request targets and bodies apart, and reads the demo's starting data out
 * of a scenario. A body goes through object_body, and its values are then picked with member and
 * narrowed by text_of or integer_of, so an absent or mistyped member ends as an empty text or none
 * and not as an exception. Starting data comes from scripted_items, which asks scripted_json for
 * one page after another. The functions keep no state between calls.
 */
#include "fake-runtime/living_support.hpp"

#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <limits>
#include <set>

#include "ipc/percent_encoding.hpp"
#include "model/json_text.hpp"

namespace orvek::fake::living {

Answer json_answer(json body, unsigned status) {
    Answer answer;
    answer.status = status;
    answer.json = std::move(body);
    return answer;
}

Answer error_answer(unsigned status, std::string code) {
    Answer answer;
    answer.status = status;
    answer.json = json{{"error", code}};
    // The move comes last because the body above still needs its own copy of the code.
    answer.error_code = std::move(code);
    return answer;
}

Answer invalid_request() { return error_answer(400, "invalid_request"); }

Answer not_found() { return error_answer(404, "not_found"); }

std::expected<json, Answer> object_body(const RecordedRequest& request) {
    auto value = parse_json_text(request.body);
    if (!value || !value->is_object()) return std::unexpected(invalid_request());
    return std::move(*value);
}

// Empty segments are dropped, so "//v1/dm/" gives {"v1", "dm"}. The views point into the text
// behind `target`, which must outlive them.
std::vector<std::string_view> path_segments(std::string_view target) {
    const std::string_view path = target.substr(0, target.find('?'));
    std::vector<std::string_view> segments;
    std::size_t at = 0;
    while (at < path.size()) {
        if (path[at] == '/') {
            ++at;
            continue;
        }
        // The last segment has no slash after it; min turns that npos into the end of the path.
        const std::size_t end = std::min(path.find('/', at), path.size());
        segments.push_back(path.substr(at, end - at));
        at = end;
    }
    return segments;
}

namespace {

// A form-encoded text: "+" is a blank, "%" and two hex digits a byte.
std::optional<std::string> form_decode(std::string text) {
    // Blanks come before the escapes: "a%2Bb+c" gives "a+b c", while the other order would turn
    // the escaped plus into a blank too.
    std::replace(text.begin(), text.end(), '+', ' ');
    return decode_percent_escapes(text);
}

}  // namespace

std::optional<std::string> query_value(std::string_view target, std::string_view name) {
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return std::nullopt;
    // Pairs are split by hand: the query is short, and each byte is looked at once.
    std::string key;
    std::string value;
    bool in_value = false;
    // The loop runs one step past the text so that the last pair is closed like those before an
    // "&". The size test must stay ahead of target[at].
    for (std::size_t at = mark + 1; at <= target.size(); ++at) {
        if (at == target.size() || target[at] == '&') {
            // The first pair with the name decides, even when its value cannot be decoded. A key
            // that cannot be decoded equals no name.
            if (form_decode(key) == name) return form_decode(value);
            key.clear();
            value.clear();
            in_value = false;
        } else if (target[at] == '=' && !in_value) {
            // Only the first "=" splits a pair: "a=b=c" has the value "b=c", and "a" alone an
            // empty one.
            in_value = true;
        } else {
            (in_value ? value : key) += target[at];
        }
    }
    return std::nullopt;
}

std::string form_encode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : value) {
        // As a signed char, a byte such as 0xC3 would be negative, which isalnum does not allow
        // and the shift below would turn into a negative index.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '*' || c == '-' || c == '.' || c == '_') {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0f];
        }
    }
    return encoded;
}

bool is_id(std::string_view text, std::string_view prefix) {
    // The length test also keeps the iterator offset below within the text.
    if (text.size() != prefix.size() + 32 || !text.starts_with(prefix)) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

const json& member(const json& object, std::string_view key) {
    // Static, so that the reference returned for an absent member stays valid; a found one lives
    // only as long as `object`.
    static const json absent;
    if (!object.is_object()) return absent;
    const auto found = object.find(key);
    return found == object.end() ? absent : *found;
}

std::string text_of(const json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::optional<long long> integer_of(const json& value, long long low) {
    // is_number_integer is also true for unsigned values, so these are tested first; otherwise
    // 9223372036854775808 would be read as a negative number.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
            return std::nullopt;
        }
        if (static_cast<long long>(number) >= low) return static_cast<long long>(number);
    } else if (value.is_number_integer()) {
        const auto number = value.get<long long>();
        if (number >= low) return number;
    }
    return std::nullopt;
}

namespace {

icu::UnicodeString folded(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.foldCase();
    return unicode;
}

}  // namespace

// Both sides are folded in full, so "Straße" holds "STRASSE".
bool contains_ignoring_case(std::string_view text, std::string_view part) {
    // ICU finds the empty text nowhere.
    return part.empty() || folded(text).indexOf(folded(part)) >= 0;
}

bool is_message_text(std::string_view text) {
    const bool blank = std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
    // all_of is true for an empty range, so the empty text counts as blank.
    if (blank || text.find('\0') != std::string_view::npos) return false;
    // Characters are counted by their first byte; the text is UTF-8 already.
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
        // "é" is 0xC3 0xA9: masked, these give 0xC0, which counts, and 0x80, which does not.
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    });
    return characters <= 10'000;
}

std::string rfc3339(Clock::time_point time) {
    const std::time_t seconds = Clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

// The pointer leads into `scenario` and ends with it or with a change to its routes.
const json* scripted_json(const Scenario& scenario, std::string_view target) {
    const Answer* answer = scripted_answer(scenario, "GET", target);
    if (answer == nullptr || answer->status < 200 || answer->status > 299 || !answer->json) {
        return nullptr;
    }
    return &*answer->json;
}

std::vector<json> scripted_items(const Scenario& scenario, const std::string& first_target) {
    std::vector<json> items;
    std::set<std::string> cursors;
    std::string target = first_target;
    // A list of the service has at most 20 pages.
    for (int page = 0; page < 20; ++page) {
        const json* answer = scripted_json(scenario, target);
        if (answer == nullptr) break;
        const json& found = member(*answer, "items");
        if (found.is_array()) items.insert(items.end(), found.begin(), found.end());
        const std::string cursor = text_of(member(*answer, "next_cursor"));
        // A missing "has_more" is null and so ends the list. A cursor seen before ends it as well,
        // since following it would go round in a circle.
        if (member(*answer, "has_more") != true || cursor.empty() ||
            !cursors.insert(cursor).second) {
            break;
        }
        // Built from the first target each time, so cursors do not pile up. The "&" requires that
        // `first_target` already has a query.
        target = first_target + "&cursor=" + form_encode(cursor);
    }
    return items;
}

}  // namespace orvek::fake::living
