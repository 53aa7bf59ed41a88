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
#include <utility>
#include <vector>

#include "model/json_read.hpp"

namespace orvek {

// One member of an object, viewed: its key and its value.
struct JsonMember {
    std::string_view key;
    const nlohmann::json* value = nullptr;
};
using JsonMembers = std::span<const JsonMember>;

// The members of an object in the order it holds them (ascending key bytes).
// The views live as long as `object`.
std::vector<JsonMember> members_of(const nlohmann::json& object);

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
template <class Record>
using FieldReadFn = std::optional<std::string> (*)(Record&, const nlohmann::json&);

template <class Record>
struct FieldRule {
    std::string_view name;
    Presence presence;
    FieldReadFn<Record> read;
};

// A FieldReadFn from a data member and a value reader that gives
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

template <class Record>
std::vector<std::string_view> field_names(std::span<const FieldRule<Record>> rules) {
    std::vector<std::string_view> names;
    names.reserve(rules.size());
    for (const auto& rule : rules) {
        names.push_back(rule.name);
    }
    return names;
}

// Object form: reads `members` (already in ascending key order) into a record.
template <class Record>
std::expected<Record, std::string> read_members(JsonMembers members,
                                                std::span<const FieldRule<Record>> rules,
                                                UnknownKeys unknown_keys) {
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
        if (auto refusal = rules[field].read(record, *member.value)) {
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
template <class Record>
std::expected<Record, std::string> read_elements(const nlohmann::json& array,
                                                 std::span<const FieldRule<Record>> rules,
                                                 std::string_view record_name,
                                                 SurplusElements surplus) {
    Record record{};
    const std::size_t given = array.size();
    const std::size_t wanted = rules.size();
    for (std::size_t i = 0; i < given && i < wanted; ++i) {
        if (auto refusal = rules[i].read(record, array[i])) {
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
// "invalid type: {found}, expected struct {record_name}".
template <class Record>
std::expected<Record, std::string> read_record_value(const nlohmann::json& value,
                                                     std::span<const FieldRule<Record>> rules,
                                                     std::string_view record_name,
                                                     UnknownKeys unknown_keys,
                                                     SurplusElements surplus) {
    if (value.is_object()) {
        const auto members = members_of(value);
        return read_members<Record>(members, rules, unknown_keys);
    }
    if (value.is_array()) {
        return read_elements<Record>(value, rules, record_name, surplus);
    }
    return std::unexpected(invalid_type(value, "struct " + std::string(record_name)));
}

}  // namespace orvek
