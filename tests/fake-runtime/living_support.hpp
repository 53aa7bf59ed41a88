#pragma once

// Small pieces the living demo's parts share: answers in the service's form,
// the request's body, path and query, identifiers, times, and the scripted
// data the demo starts from.

#include <chrono>
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake-runtime/fake_runtime.hpp"
#include "fake-runtime/scenario.hpp"

namespace orvek::fake::living {

using nlohmann::json;
using Clock = std::chrono::system_clock;

// A success with a JSON body.
Answer json_answer(json body, unsigned status = 200);
// A failure the way the service reports one: the status, the code in
// "x-quendral-error-code" and the body {"error": code}.
Answer error_answer(unsigned status, std::string code);
// 400 "invalid_request", the answer to a body or value the service refuses.
Answer invalid_request();
// 404 "not_found".
Answer not_found();

// The request's body read as a JSON object, or the 400 answer.
std::expected<json, Answer> object_body(const RecordedRequest& request);

// The segments of the target's path: "/v1/dm/x/messages?a=b" gives
// {"v1", "dm", "x", "messages"}.
std::vector<std::string_view> path_segments(std::string_view target);
// The decoded value of the query pair `name`, or none (also when it cannot
// be decoded).
std::optional<std::string> query_value(std::string_view target, std::string_view name);
// A value form-encoded as a query value.
std::string form_encode(std::string_view value);

// `prefix` followed by exactly 32 characters of 0-9 and a-f.
bool is_id(std::string_view text, std::string_view prefix);
// The member `key` of an object; null when it is absent or `object` is no
// object.
const json& member(const json& object, std::string_view key);
// The value when it is a JSON text, else the empty text.
std::string text_of(const json& value);
// The value when it is a JSON integer of at least `low`, else none.
std::optional<long long> integer_of(const json& value, long long low = 0);
// Whether `text` holds `part`, with case ignored (Unicode case folding);
// every text holds the empty one.
bool contains_ignoring_case(std::string_view text, std::string_view part);
// What the service accepts as a message text: not only white space, no NUL
// character, at most 10,000 characters.
bool is_message_text(std::string_view text);

// The time as RFC 3339 in UTC, to the second.
std::string rfc3339(Clock::time_point time);

// The JSON body the script gives first to a GET of `target`, or none.
const json* scripted_json(const Scenario& scenario, std::string_view target);
// The items of a paged list the script gives from `first_target` on,
// following "next_cursor" while "has_more" says so.
std::vector<json> scripted_items(const Scenario& scenario, const std::string& first_target);

}  // namespace orvek::fake::living
