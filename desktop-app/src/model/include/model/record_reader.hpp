#pragma once

// Shared machinery of the record readers: a record is described by a table of
// its fields in declared order, and one walk reads its members (object form)
// or elements (positional form) with the refusal order every reader follows:
// members in ascending byte order of their keys, the first bad value ends the
// reading, then the first required field not met in declared order.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/json_read.hpp"

namespace orvek {

// One member of an object: its key and its value, viewed (`Json` const) or
// open to be moved from.
template <class Json>
struct BasicJsonMember {
    std::string_view key;
    Json* value = nullptr;
};
using JsonMember = BasicJsonMember<const nlohmann::json>;
using JsonMembers = std::span<const JsonMember>;

// The members of an object in the order it holds them (ascending key bytes).
// The views live as long as `object`.
std::vector<JsonMember> members_of(const nlohmann::json& object);
std::vector<BasicJsonMember<nlohmann::json>> members_of(nlohmann::json& object);

enum class Presence {
    Required,             // the key must be there
    Optional,             // absent and null both give none
    RequiredNullAllowed,  // the key must be there; null gives none
};

// What a record does with a key that names none of its fields.
enum class UnknownKeys { Refuse, PassOver };

// The refusal for an array with more elements than the record has fields:
// request records name the count wanted, answer records ask for fewer.
enum class SurplusElements { ExpectedInSequence, FewerInArray };

// Reads one field's value into the record; gives the refusal text on failure.
// `Value` is `const nlohmann::json&` for records read from a view (requests)
// and `nlohmann::json&&` for records that take their values over (answers,
// whose pages and catalogues would otherwise be copied).
template <class Record, class Value>
struct BasicFieldRule {
    std::string_view name;
    Presence presence;
    std::optional<std::string> (*read)(Record&, Value);
};

template <class Record>
using FieldReadFn = std::optional<std::string> (*)(Record&, const nlohmann::json&);
template <class Record>
using FieldRule = BasicFieldRule<Record, const nlohmann::json&>;
template <class Record>
using FieldTakeRule = BasicFieldRule<Record, nlohmann::json&&>;

// A field reader from a data member and a value reader that gives
// std::expected<T, std::string>.
template <class Record, auto Member, auto Reader>
std::optional<std::string> read_into(Record& record, const nlohmann::json& value) {
    auto result = Reader(value);
    if (!result) {
        return std::move(result.error());
    }
    record.*Member = std::move(*result);
    return std::nullopt;
}

// The same for a record that takes its values over: `Reader` is handed the
// value to move from (a reader of a const view works too).
template <class Record, auto Member, auto Reader>
std::optional<std::string> take_into(Record& record, nlohmann::json&& value) {
    auto result = Reader(std::move(value));
    if (!result) {
        return std::move(result.error());
    }
    record.*Member = std::move(*result);
    return std::nullopt;
}

template <class Record, class Value>
std::vector<std::string_view> field_names(std::span<const BasicFieldRule<Record, Value>> rules) {
    std::vector<std::string_view> names;
    names.reserve(rules.size());
    for (const auto& rule : rules) {
        names.push_back(rule.name);
    }
    return names;
}

// Object form: reads `members` (already in ascending key order) into a record.
// `Value` follows from the rules; the members are views or open to be moved
// from to match.
template <class Record, class Value>
std::expected<Record, std::string> read_members(
    std::span<const BasicJsonMember<std::remove_reference_t<Value>>> members,
    std::span<const BasicFieldRule<Record, Value>> rules, UnknownKeys unknown_keys) {
    Record record{};
    std::vector<bool> met(rules.size(), false);
    for (const auto& member : members) {
        std::size_t field = 0;
        while (field < rules.size() && rules[field].name != member.key) {
            ++field;
        }
        if (field == rules.size()) {
            if (unknown_keys == UnknownKeys::Refuse) {
                return std::unexpected(unknown_field(member.key, field_names(rules)));
            }
            continue;
        }
        if (met[field]) {
            return std::unexpected(duplicate_field(member.key));
        }
        met[field] = true;
        if (auto refusal = rules[field].read(record, static_cast<Value>(*member.value))) {
            return std::unexpected(std::move(*refusal));
        }
    }
    for (std::size_t field = 0; field < rules.size(); ++field) {
        if (!met[field] && rules[field].presence != Presence::Optional) {
            return std::unexpected(missing_field(rules[field].name));
        }
    }
    return record;
}

// Positional form: element i is field i; every field needs an element.
// `array` is const for a view and mutable for a record that takes its values.
template <class Record, class Value, class Array>
std::expected<Record, std::string> read_elements(
    Array& array, std::span<const BasicFieldRule<Record, Value>> rules,
    std::string_view record_name, SurplusElements surplus) {
    Record record{};
    const std::size_t given = array.size();
    const std::size_t wanted = rules.size();
    for (std::size_t i = 0; i < given && i < wanted; ++i) {
        if (auto refusal = rules[i].read(record, static_cast<Value>(array[i]))) {
            return std::unexpected(std::move(*refusal));
        }
    }
    if (given < wanted) {
        return std::unexpected(invalid_length(given, "struct " + std::string(record_name) +
                                                         " with " + std::to_string(wanted) +
                                                         (wanted == 1 ? " element" : " elements")));
    }
    if (given > wanted) {
        if (surplus == SurplusElements::FewerInArray) {
            return std::unexpected(invalid_length(given, "fewer elements in array"));
        }
        return std::unexpected(
            invalid_length(given, std::to_string(wanted) + " elements in sequence"));
    }
    return record;
}

// A record given as one JSON value: an object, an array, or refused as
// "invalid type: {found}, expected struct {record_name}". `Json` is const
// for a view; a mutable value is moved from, member by member.
template <class Record, class Value, class Json>
std::expected<Record, std::string> read_record_value(
    Json& value, std::span<const BasicFieldRule<Record, Value>> rules, std::string_view record_name,
    UnknownKeys unknown_keys, SurplusElements surplus) {
    if (value.is_object()) {
        const auto members = members_of(value);
        return read_members<Record, Value>(members, rules, unknown_keys);
    }
    if (value.is_array()) {
        return read_elements<Record, Value>(value, rules, record_name, surplus);
    }
    return std::unexpected(invalid_type(value, "struct " + std::string(record_name)));
}

// The same, taking the values over from `value`.
template <class Record>
std::expected<Record, std::string> take_record_value(nlohmann::json&& value,
                                                     std::span<const FieldTakeRule<Record>> rules,
                                                     std::string_view record_name,
                                                     UnknownKeys unknown_keys,
                                                     SurplusElements surplus) {
    return read_record_value<Record, nlohmann::json&&>(value, rules, record_name, unknown_keys,
                                                       surplus);
}

}  // namespace orvek
