#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvek {

// Building blocks shared by every record reader: the description of an
// offending value, the readers of single values and the refusal texts. All
// numbers are inspected by their stored kind; nlohmann's get<> is avoided on
// purpose because it silently truncates and wraps.

// The words that name a value inside a refusal: "null", "boolean `true`",
// "integer `7`", "floating point `1.5`", "string \"text\"", "sequence", "map".
std::string describe_found(const nlohmann::json& value);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string format_names(std::span<const std::string_view> names);
std::string format_names(std::initializer_list<std::string_view> names);

// Refusal texts.
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_field(std::string_view key, std::span<const std::string_view> names);
std::string unknown_variant(std::string_view text, std::span<const std::string_view> names);
// "invalid type: {found}, expected {what}", {found} describing `found`.
std::string invalid_type(const nlohmann::json& found, std::string_view what);
// "invalid value: {found}, expected {what}" with {found} given as words.
std::string invalid_value_described(std::string_view found_words, std::string_view what);
std::string invalid_value(const nlohmann::json& found, std::string_view what);
// "invalid length {n}, expected {what}".
std::string invalid_length(std::size_t count, std::string_view what);

// The one-value readers; each failure is the exact refusal text.
std::expected<std::string, std::string> read_text(const nlohmann::json& value);
// null gives none; an empty text stays a text.
std::expected<std::optional<std::string>, std::string> read_optional_text(
    const nlohmann::json& value);
std::expected<bool, std::string> read_bool(const nlohmann::json& value);
// Plain integers only: a fraction, an exponent or a negative zero is a type
// refusal, a negative integer or one above the range a value refusal.
std::expected<std::uint64_t, std::string> read_u64(const nlohmann::json& value);
std::expected<std::uint32_t, std::string> read_u32(const nlohmann::json& value);
std::expected<std::uint16_t, std::string> read_u16(const nlohmann::json& value);
std::expected<std::uint8_t, std::string> read_u8(const nlohmann::json& value);
std::expected<std::int64_t, std::string> read_i64(const nlohmann::json& value);

}  // namespace orvek
