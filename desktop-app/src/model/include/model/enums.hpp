#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace orvek {

// The closed value sets that records carry. On the wire each value is only
// ever its wire name; the numbering is the declared order.

enum class HelpTarget : std::uint8_t { Contacts, AgentCliSetup };
enum class DiscussionView : std::uint8_t { Posts, Thread, Unread, Unplaced, Receipt };
enum class Visibility : std::uint8_t { Public, Private, Unlisted };
enum class RoomKind : std::uint8_t { Topic, Dm };
enum class NewMessages : std::uint8_t { TopicPolicy, DirectOnly };
enum class ReplyPolicy : std::uint8_t { Automatic, Disabled };
enum class ProviderFormat : std::uint8_t { Openai, Anthropic };
enum class ProviderSource : std::uint8_t { Environment, File, Desktop, Agent };
enum class ModelStatus : std::uint8_t {
    Missing,
    ModelMissing,
    Invalid,
    Unverified,
    Connected,
    Rejected,
    Unavailable,
};

// Wire names of each enumeration, in value order.
template <class E>
struct EnumWireNames;

template <>
struct EnumWireNames<HelpTarget> {
    static constexpr std::array<std::string_view, 2> names{"contacts", "agent_cli_setup"};
};
template <>
struct EnumWireNames<DiscussionView> {
    static constexpr std::array<std::string_view, 5> names{"posts", "thread", "unread", "unplaced",
                                                           "receipt"};
};
template <>
struct EnumWireNames<Visibility> {
    static constexpr std::array<std::string_view, 3> names{"public", "private", "unlisted"};
};
template <>
struct EnumWireNames<RoomKind> {
    static constexpr std::array<std::string_view, 2> names{"topic", "dm"};
};
template <>
struct EnumWireNames<NewMessages> {
    static constexpr std::array<std::string_view, 2> names{"topic-policy", "direct-only"};
};
template <>
struct EnumWireNames<ReplyPolicy> {
    static constexpr std::array<std::string_view, 2> names{"automatic", "disabled"};
};
template <>
struct EnumWireNames<ProviderFormat> {
    static constexpr std::array<std::string_view, 2> names{"openai", "anthropic"};
};
template <>
struct EnumWireNames<ProviderSource> {
    static constexpr std::array<std::string_view, 4> names{"environment", "file", "desktop",
                                                           "agent"};
};
template <>
struct EnumWireNames<ModelStatus> {
    static constexpr std::array<std::string_view, 7> names{
        "missing",   "model_missing", "invalid",    "unverified",
        "connected", "rejected",      "unavailable"};
};

template <class E>
concept WireEnum = std::is_enum_v<E> && requires {
    EnumWireNames<E>::names;
};

template <WireEnum E>
constexpr std::string_view wire_name(E value) {
    return EnumWireNames<E>::names[static_cast<std::size_t>(value)];
}

// Where a value comes from: the page's request also accepts an empty object
// as the payload of the one-member form, a runtime answer only null.
enum class EnumSource { Request, Answer };

// Resolves a value against wire names given in order: a text, or an object
// with exactly one member whose key is the name and whose value is null (or,
// from a request, an empty object). Gives the value's position.
std::expected<std::size_t, std::string> read_enum_position(std::span<const std::string_view> names,
                                                           const nlohmann::json& value,
                                                           EnumSource source);

template <WireEnum E>
std::expected<E, std::string> read_request_enum(const nlohmann::json& value) {
    auto position = read_enum_position(EnumWireNames<E>::names, value, EnumSource::Request);
    if (!position) {
        return std::unexpected(std::move(position.error()));
    }
    return static_cast<E>(*position);
}

template <WireEnum E>
std::expected<E, std::string> read_answer_enum(const nlohmann::json& value) {
    auto position = read_enum_position(EnumWireNames<E>::names, value, EnumSource::Answer);
    if (!position) {
        return std::unexpected(std::move(position.error()));
    }
    return static_cast<E>(*position);
}

// The JSON text of the value's wire name.
template <WireEnum E>
nlohmann::json write_enum(E value) {
    return nlohmann::json(std::string(wire_name(value)));
}

// The `visibility` of a topic post as it goes to the runtime.
nlohmann::json write_visibility(Visibility value);

}  // namespace orvek
