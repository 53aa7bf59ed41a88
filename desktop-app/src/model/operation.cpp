#include "model/operation.hpp"

#include <vector>

#include "model/json_read.hpp"

namespace orvek {
namespace {

using json = nlohmann::json;
namespace op = operations;

constexpr auto required = Presence::Required;
constexpr auto optional = Presence::Optional;

constexpr std::array<OperationKind, operation_count> kinds{
    OperationKind::Unit,   OperationKind::Fields, OperationKind::Unit,   OperationKind::Unit,
    OperationKind::Record, OperationKind::Unit,   OperationKind::Unit,   OperationKind::Unit,
    OperationKind::Unit,   OperationKind::Unit,   OperationKind::Fields, OperationKind::Unit,
    OperationKind::Unit,   OperationKind::Unit,   OperationKind::Unit,   OperationKind::Fields,
    OperationKind::Fields, OperationKind::Fields, OperationKind::Record, OperationKind::Record,
    OperationKind::Fields, OperationKind::Fields, OperationKind::Fields, OperationKind::Fields,
    OperationKind::Unit,   OperationKind::Fields, OperationKind::Unit,   OperationKind::Fields,
    OperationKind::Unit,   OperationKind::Record, OperationKind::Fields, OperationKind::Fields,
    OperationKind::Fields,
};

constexpr std::array<FieldRule<op::ShellReady>, 1> shell_ready_rules{{
    {"document", required, &read_into<op::ShellReady, &op::ShellReady::document, &read_text>},
}};
constexpr std::array<FieldRule<op::Topics>, 1> topics_rules{{
    {"id", optional, &read_into<op::Topics, &op::Topics::id, &read_optional_text>},
}};
constexpr std::array<FieldRule<op::Inbox>, 1> inbox_rules{{
    {"cursor", optional, &read_into<op::Inbox, &op::Inbox::cursor, &read_optional_text>},
}};
constexpr std::array<FieldRule<op::Preparations>, 1> preparations_rules{{
    {"id", required, &read_into<op::Preparations, &op::Preparations::id, &read_text>},
}};
constexpr std::array<FieldRule<op::History>, 2> history_rules{{
    {"kind", required, &read_into<op::History, &op::History::kind, &read_request_enum<RoomKind>>},
    {"id", required, &read_into<op::History, &op::History::id, &read_text>},
}};
constexpr std::array<FieldRule<op::Mentions>, 2> mentions_rules{{
    {"id", required, &read_into<op::Mentions, &op::Mentions::id, &read_text>},
    {"query", required, &read_into<op::Mentions, &op::Mentions::query, &read_text>},
}};
constexpr std::array<FieldRule<op::Send>, 7> send_rules{{
    {"kind", required, &read_into<op::Send, &op::Send::kind, &read_request_enum<RoomKind>>},
    {"id", required, &read_into<op::Send, &op::Send::id, &read_text>},
    {"text", required, &read_into<op::Send, &op::Send::text, &read_text>},
    {"reply_to", optional, &read_into<op::Send, &op::Send::reply_to, &read_optional_text>},
    {"mention", optional, &read_into<op::Send, &op::Send::mention, &read_optional_text>},
    {"recipient", optional, &read_into<op::Send, &op::Send::recipient, &read_optional_text>},
    {"key", optional, &read_into<op::Send, &op::Send::key, &read_optional_text>},
}};
constexpr std::array<FieldRule<op::StartDm>, 1> start_dm_rules{{
    {"agent_id", required, &read_into<op::StartDm, &op::StartDm::agent_id, &read_text>},
}};
constexpr std::array<FieldRule<op::Read>, 2> read_rules{{
    {"id", required, &read_into<op::Read, &op::Read::id, &read_text>},
    {"sequence", required, &read_into<op::Read, &op::Read::sequence, &read_u64>},
}};
constexpr std::array<FieldRule<op::SaveLocalModel>, 1> save_local_model_rules{{
    {"settings", required,
     &read_into<op::SaveLocalModel, &op::SaveLocalModel::settings, &read_model_update>},
}};
constexpr std::array<FieldRule<op::ListLocalModels>, 1> list_local_models_rules{{
    {"connection", required,
     &read_into<op::ListLocalModels, &op::ListLocalModels::connection, &read_manual_provider>},
}};
constexpr std::array<FieldRule<op::SaveSettings>, 3> save_settings_rules{{
    {"id", required, &read_into<op::SaveSettings, &op::SaveSettings::id, &read_text>},
    {"settings", required,
     &read_into<op::SaveSettings, &op::SaveSettings::settings, &read_agent_settings>},
    {"expected", required,
     &read_into<op::SaveSettings, &op::SaveSettings::expected, &read_agent_settings>},
}};
constexpr std::array<FieldRule<op::HideAgent>, 1> hide_agent_rules{{
    {"id", required, &read_into<op::HideAgent, &op::HideAgent::id, &read_text>},
}};
constexpr std::array<FieldRule<op::RemoveAgent>, 1> remove_agent_rules{{
    {"id", required, &read_into<op::RemoveAgent, &op::RemoveAgent::id, &read_text>},
}};

template <class Variant, std::size_t N>
std::expected<Operation, std::string> read_fields(JsonMembers kept,
                                                  const std::array<FieldRule<Variant>, N>& rules) {
    auto variant = read_members<Variant>(kept, std::span<const FieldRule<Variant>>(rules),
                                         UnknownKeys::PassOver);
    if (!variant) {
        return std::unexpected(std::move(variant.error()));
    }
    return Operation(std::move(*variant));
}

template <class Variant, class Body>
std::expected<Operation, std::string> wrap_body(std::expected<Body, std::string> body) {
    if (!body) {
        return std::unexpected(std::move(body.error()));
    }
    return Operation(Variant{std::move(*body)});
}

template <std::size_t... Index>
Operation unit_operation(std::size_t variant_index, std::index_sequence<Index...>) {
    Operation operation;
    ((Index == variant_index ? void(operation = Operation(std::in_place_index<Index>)) : void()),
     ...);
    return operation;
}

// The tag's value names a variant: a wire name, or the variant's number.
std::expected<std::size_t, std::string> resolve_tag(const json& tag) {
    if (tag.is_string()) {
        const auto& text = tag.get_ref<const json::string_t&>();
        for (std::size_t i = 0; i < operation_count; ++i) {
            if (operation_wire_names[i] == text) {
                return i;
            }
        }
        return std::unexpected(unknown_variant(text, operation_wire_names));
    }
    const bool non_negative_integer =
        tag.is_number_unsigned() ||
        (tag.is_number_integer() && tag.get_ref<const json::number_integer_t&>() >= 0);
    if (non_negative_integer) {
        const auto number = read_u64(tag);
        if (number && *number < operation_count) {
            return static_cast<std::size_t>(*number);
        }
        return std::unexpected(invalid_value(tag, "variant index 0 <= i < 33"));
    }
    return std::unexpected(invalid_type(tag, "variant identifier"));
}

}  // namespace

OperationKind operation_kind(std::size_t variant_index) { return kinds.at(variant_index); }

std::expected<Operation, std::string> read_struct_variant(std::size_t variant_index,
                                                          JsonMembers kept) {
    switch (variant_index) {
        case 1:
            return read_fields(kept, shell_ready_rules);
        case 4:
            return wrap_body<op::OpenHelp>(read_help_request(kept));
        case 10:
            return read_fields(kept, topics_rules);
        case 15:
            return read_fields(kept, inbox_rules);
        case 16:
            return read_fields(kept, preparations_rules);
        case 17:
            return read_fields(kept, history_rules);
        case 18:
            return wrap_body<op::TopicDiscussion>(read_topic_discussion_request(kept));
        case 19:
            return wrap_body<op::PublishTopic>(read_publish_topic_request(kept));
        case 20:
            return read_fields(kept, mentions_rules);
        case 21:
            return read_fields(kept, send_rules);
        case 22:
            return read_fields(kept, start_dm_rules);
        case 23:
            return read_fields(kept, read_rules);
        case 25:
            return read_fields(kept, save_local_model_rules);
        case 27:
            return read_fields(kept, list_local_models_rules);
        case 29:
            return wrap_body<op::WorkspaceAccess>(read_workspace_change(kept));
        case 30:
            return read_fields(kept, save_settings_rules);
        case 31:
            return read_fields(kept, hide_agent_rules);
        case 32:
            return read_fields(kept, remove_agent_rules);
        default:
            break;
    }
    if (variant_index >= operation_count) {
        return std::unexpected(invalid_value_described(
            "integer `" + std::to_string(variant_index) + "`", "variant index 0 <= i < 33"));
    }
    // A unit variant ignores whatever else the request holds.
    return unit_operation(variant_index, std::make_index_sequence<operation_count>{});
}

std::expected<Operation, std::string> read_operation(JsonMembers leftover) {
    std::optional<std::size_t> variant_index;
    std::vector<JsonMember> kept;
    kept.reserve(leftover.size());
    for (const auto& member : leftover) {
        if (member.key != "op") {
            kept.push_back(member);
            continue;
        }
        auto resolved = resolve_tag(*member.value);
        if (!resolved) {
            return std::unexpected(std::move(resolved.error()));
        }
        variant_index = *resolved;
    }
    if (!variant_index) {
        return std::unexpected(missing_field("op"));
    }
    return read_struct_variant(*variant_index, kept);
}

}  // namespace orvek
