#pragma once

// The records that some `desktop` operations carry. The four body records
// (help, topic discussion, topic post, workspace change) are made of the
// request object's own keys; the three nested ones (model update, manual
// provider, agent settings) are the value of one key and may also be given
// positionally as an array in declared field order.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/enums.hpp"
#include "model/record_reader.hpp"

namespace orvek {

struct HelpRequest {
    HelpTarget target = HelpTarget::Contacts;

    friend bool operator==(const HelpRequest&, const HelpRequest&) = default;
};

struct TopicDiscussionRequest {
    std::string id;
    DiscussionView view = DiscussionView::Posts;
    std::optional<std::string> message_id;
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::optional<std::string> key;

    friend bool operator==(const TopicDiscussionRequest&, const TopicDiscussionRequest&) = default;
};

struct PublishTopicRequest {
    std::string id;
    std::string text;
    Visibility visibility = Visibility::Public;
    std::optional<std::string> root_id;
    std::optional<std::string> reply_to;
    std::optional<std::string> mention;
    std::string key;  // idempotency key of the post; required here

    friend bool operator==(const PublishTopicRequest&, const PublishTopicRequest&) = default;
};

struct WorkspaceChange {
    std::string id;
    std::string alias;
    std::string expected_revision;  // decimal text; the bridge parses it
    std::string mode;

    friend bool operator==(const WorkspaceChange&, const WorkspaceChange&) = default;
};

struct ManualProvider {
    ProviderFormat format = ProviderFormat::Openai;
    std::string base_url;
    std::optional<std::string> key;  // none: the runtime reuses the key it saved

    friend bool operator==(const ManualProvider&, const ManualProvider&) = default;
};

struct ModelUpdate {
    std::optional<std::string> model;
    std::optional<ManualProvider> manual;

    friend bool operator==(const ModelUpdate&, const ModelUpdate&) = default;
};

// Member names follow the wire keys, which are camel case.
struct AgentSettings {
    std::string name;
    std::string introduction;
    NewMessages newMessages = NewMessages::TopicPolicy;
    ReplyPolicy replyPolicy = ReplyPolicy::Automatic;
    bool lazyLoading = false;
    std::uint8_t contextMessages = 0;

    friend bool operator==(const AgentSettings&, const AgentSettings&) = default;
};

// Body records: every member handed over must be a field of the record.
std::expected<HelpRequest, std::string> read_help_request(JsonMembers members);
std::expected<TopicDiscussionRequest, std::string> read_topic_discussion_request(
    JsonMembers members);
std::expected<PublishTopicRequest, std::string> read_publish_topic_request(JsonMembers members);
std::expected<WorkspaceChange, std::string> read_workspace_change(JsonMembers members);

// Nested records: one JSON value, object or positional form.
std::expected<ModelUpdate, std::string> read_model_update(const nlohmann::json& value);
std::expected<ManualProvider, std::string> read_manual_provider(const nlohmann::json& value);
std::expected<AgentSettings, std::string> read_agent_settings(const nlohmann::json& value);

}  // namespace orvek
