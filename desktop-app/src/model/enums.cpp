/*
 * Maps a JSON value to an index into a list of wire names, which the enum templates cast straight
 * to an enumerator; each name list must therefore keep its enumeration's order.
 */
#include "model/enums.hpp"

#include "model/json_read.hpp"

namespace orvek {

std::expected<std::size_t, std::string> read_enum_position(std::span<const std::string_view> names,
                                                           const nlohmann::json& value,
                                                           EnumSource source) {
    const std::string* candidate = nullptr;
    const nlohmann::json* payload = nullptr;
    if (value.is_string()) {
        candidate = &value.get_ref<const nlohmann::json::string_t&>();
    } else if (value.is_object()) {
        // Also refuses an empty object, so `cbegin()` below can be dereferenced.
        if (value.size() != 1) {
            return std::unexpected(invalid_value_described("map", "map with a single key"));
        }
        const auto member = value.cbegin();
        candidate = &member.key();
        payload = &*member;
    } else {
        return std::unexpected(invalid_type(value, "string or map"));
    }

    // The name is resolved before the payload is looked at, byte for byte.
    std::size_t position = 0;
    // With the `DiscussionView` names, "unread" stops at 2, while "Unread" runs to 5, the size,
    // and is refused.
    while (position < names.size() && names[position] != *candidate) {
        ++position;
    }
    if (position == names.size()) {
        return std::unexpected(unknown_variant(*candidate, names));
    }

    // A null pointer means the plain text form; a JSON null payload still enters this check.
    if (payload != nullptr) {
        const bool empty_object = payload->is_object() && payload->empty();
        // {"dm": null} passes from either source, {"dm": {}} only from a request.
        const bool unit = payload->is_null() || (source == EnumSource::Request && empty_object);
        if (!unit) {
            return std::unexpected(invalid_type(*payload, "unit"));
        }
    }
    return position;
}

nlohmann::json write_visibility(Visibility value) { return write_enum(value); }

}  // namespace orvek
