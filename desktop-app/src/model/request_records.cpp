/*
 * Describes the request records as constexpr field tables and reads them through the shared record
 * walk. Records whose fields arrive as a member list go through read_body, and records that are a
 * single JSON value go through read_nested, which also takes the positional form. Both refuse
 * unknown keys. A model update reaches the provider table through read_optional_manual_provider,
 * which calls back into read_manual_provider. The order of a table's rows is part of its
 * behaviour: it decides which missing field is reported and which array element fills which field.
 */
#include "model/request_records.hpp"

#include <array>

namespace orvek {
namespace {

using json = nlohmann::json;

// Short names that keep the table rows readable. Presence is consulted just for keys that were not
// met in object form; whether a null value is accepted depends on the reader in the row.
constexpr auto required = Presence::Required;
constexpr auto optional = Presence::Optional;
constexpr auto required_null_allowed = Presence::RequiredNullAllowed;

// A std::array argument would not let the compiler deduce Record for a span parameter, so the span
// type is spelled out here. The span views the table without copying it, which holds because the
// tables have static lifetime.
template <class Record, std::size_t N>
std::span<const FieldRule<Record>> rules_of(const std::array<FieldRule<Record>, N>& rules) {
    return std::span<const FieldRule<Record>>(rules.data(), rules.size());
}

// Adds the null case to read_manual_provider, in the function shape that read_into needs as a
// template argument. Null succeeds with an empty optional, while a malformed provider still passes
// its refusal text up unchanged.
std::expected<std::optional<ManualProvider>, std::string> read_optional_manual_provider(
    const json& value) {
    if (value.is_null()) {
        return std::optional<ManualProvider>{};
    }
    auto provider = read_manual_provider(value);
    if (!provider) {
        return std::unexpected(std::move(provider.error()));
    }
    return std::optional<ManualProvider>(std::move(*provider));
}

using Help = HelpRequest;
constexpr std::array<FieldRule<Help>, 1> help_rules{{
    {"target", required, &read_into<Help, &Help::target, &read_request_enum<HelpTarget>>},
}};

using Discussion = TopicDiscussionRequest;
// The four optional rows use read_optional_text, so a key that is present with null and a key that
// is left out both leave the field empty.
constexpr std::array<FieldRule<Discussion>, 6> discussion_rules{{
    {"id", required, &read_into<Discussion, &Discussion::id, &read_text>},
    {"view", required,
     &read_into<Discussion, &Discussion::view, &read_request_enum<DiscussionView>>},
    {"message_id", optional, &read_into<Discussion, &Discussion::message_id, &read_optional_text>},
    {"before", optional, &read_into<Discussion, &Discussion::before, &read_optional_text>},
    {"after", optional, &read_into<Discussion, &Discussion::after, &read_optional_text>},
    {"key", optional, &read_into<Discussion, &Discussion::key, &read_optional_text>},
}};

using Publish = PublishTopicRequest;
// Unlike in the discussion table, "key" is required here. Given just {"key": "k"}, the walk
// accepts the key and then refuses with "id", the first unmet required row, although "text" and
// "visibility" are missing too.
constexpr std::array<FieldRule<Publish>, 7> publish_rules{{
    {"id", required, &read_into<Publish, &Publish::id, &read_text>},
    {"text", required, &read_into<Publish, &Publish::text, &read_text>},
    {"visibility", required,
     &read_into<Publish, &Publish::visibility, &read_request_enum<Visibility>>},
    {"root_id", optional, &read_into<Publish, &Publish::root_id, &read_optional_text>},
    {"reply_to", optional, &read_into<Publish, &Publish::reply_to, &read_optional_text>},
    {"mention", optional, &read_into<Publish, &Publish::mention, &read_optional_text>},
    {"key", required, &read_into<Publish, &Publish::key, &read_text>},
}};

using Workspace = WorkspaceChange;
constexpr std::array<FieldRule<Workspace>, 4> workspace_rules{{
    {"id", required, &read_into<Workspace, &Workspace::id, &read_text>},
    {"alias", required, &read_into<Workspace, &Workspace::alias, &read_text>},
    {"expected_revision", required,
     &read_into<Workspace, &Workspace::expected_revision, &read_text>},
    {"mode", required, &read_into<Workspace, &Workspace::mode, &read_text>},
}};

// Both keys have to be present even when they carry nothing: {"model": null, "manual": null} reads
// as two empty fields, but {"model": null} is refused for the missing "manual".
constexpr std::array<FieldRule<ModelUpdate>, 2> model_update_rules{{
    {"model", required_null_allowed,
     &read_into<ModelUpdate, &ModelUpdate::model, &read_optional_text>},
    {"manual", required_null_allowed,
     &read_into<ModelUpdate, &ModelUpdate::manual, &read_optional_manual_provider>},
}};

using Provider = ManualProvider;
// "key" may be left out of an object but not out of an array: an array of two good elements is
// refused as length 2 where three are wanted, so a positional provider without a key passes null
// third.
constexpr std::array<FieldRule<Provider>, 3> provider_rules{{
    {"format", required,
     &read_into<Provider, &Provider::format, &read_request_enum<ProviderFormat>>},
    {"base_url", required, &read_into<Provider, &Provider::base_url, &read_text>},
    {"key", optional, &read_into<Provider, &Provider::key, &read_optional_text>},
}};

using Agent = AgentSettings;
// An array fills the fields in this order, so moving a row changes what each position means. An
// object is walked by key bytes instead: if "name" and "contextMessages" are both bad, the refusal
// is about "contextMessages", though its row is last.
constexpr std::array<FieldRule<Agent>, 6> agent_rules{{
    {"name", required, &read_into<Agent, &Agent::name, &read_text>},
    {"introduction", required, &read_into<Agent, &Agent::introduction, &read_text>},
    {"newMessages", required,
     &read_into<Agent, &Agent::newMessages, &read_request_enum<NewMessages>>},
    {"replyPolicy", required,
     &read_into<Agent, &Agent::replyPolicy, &read_request_enum<ReplyPolicy>>},
    {"lazyLoading", required, &read_into<Agent, &Agent::lazyLoading, &read_bool>},
    {"contextMessages", required, &read_into<Agent, &Agent::contextMessages, &read_u8>},
}};

// Takes members that a caller has already picked out, so there is no array form here and no type
// check on an enclosing value. The members must still be in ascending key order for the refusal
// order to hold.
template <class Record, std::size_t N>
std::expected<Record, std::string> read_body(JsonMembers members,
                                             const std::array<FieldRule<Record>, N>& rules) {
    return read_members<Record>(members, rules_of(rules), UnknownKeys::Refuse);
}

// Takes a whole JSON value, so the record name is needed for the texts that refuse a wrong type or
// a short array. An array that is too long is refused with the count wanted, such as "3 elements
// in sequence" for a provider.
template <class Record, std::size_t N>
std::expected<Record, std::string> read_nested(const json& value,
                                               const std::array<FieldRule<Record>, N>& rules,
                                               std::string_view record_name) {
    return read_record_value<Record>(value, rules_of(rules), record_name, UnknownKeys::Refuse,
                                     SurplusElements::ExpectedInSequence);
}

}  // namespace

std::expected<HelpRequest, std::string> read_help_request(JsonMembers members) {
    return read_body(members, help_rules);
}

std::expected<TopicDiscussionRequest, std::string> read_topic_discussion_request(
    JsonMembers members) {
    return read_body(members, discussion_rules);
}

std::expected<PublishTopicRequest, std::string> read_publish_topic_request(JsonMembers members) {
    return read_body(members, publish_rules);
}

std::expected<WorkspaceChange, std::string> read_workspace_change(JsonMembers members) {
    return read_body(members, workspace_rules);
}

std::expected<ModelUpdate, std::string> read_model_update(const json& value) {
    return read_nested(value, model_update_rules, "ModelUpdate");
}

std::expected<ManualProvider, std::string> read_manual_provider(const json& value) {
    return read_nested(value, provider_rules, "ManualProvider");
}

std::expected<AgentSettings, std::string> read_agent_settings(const json& value) {
    return read_nested(value, agent_rules, "AgentSettings");
}

}  // namespace orvek
