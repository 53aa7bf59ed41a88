#pragma once

// The 33 operations of the `desktop` command. An operation is tagged by the
// member "op" of the request object and its own fields sit beside it.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/enums.hpp"
#include "model/record_reader.hpp"
#include "model/request_records.hpp"

namespace orvek {

namespace operations {

#define ORVEK_UNIT_OPERATION(Name)                                  \
    struct Name {                                                   \
        friend bool operator==(const Name&, const Name&) = default; \
    }

ORVEK_UNIT_OPERATION(Session);
struct ShellReady {
    std::string document;  // the page's document number, as decimal text
    friend bool operator==(const ShellReady&, const ShellReady&) = default;
};
ORVEK_UNIT_OPERATION(BeginLogin);
ORVEK_UNIT_OPERATION(OpenLogin);
struct OpenHelp {
    HelpRequest body;
    friend bool operator==(const OpenHelp&, const OpenHelp&) = default;
};
ORVEK_UNIT_OPERATION(PollLogin);
ORVEK_UNIT_OPERATION(CancelLogin);
ORVEK_UNIT_OPERATION(Logout);
ORVEK_UNIT_OPERATION(Sync);
ORVEK_UNIT_OPERATION(Account);
struct Topics {
    std::optional<std::string> id;  // none: the list of the person's topics
    friend bool operator==(const Topics&, const Topics&) = default;
};
ORVEK_UNIT_OPERATION(Dms);
ORVEK_UNIT_OPERATION(Contacts);
ORVEK_UNIT_OPERATION(Devices);
ORVEK_UNIT_OPERATION(Unread);
struct Inbox {
    std::optional<std::string> cursor;  // none: the first page
    friend bool operator==(const Inbox&, const Inbox&) = default;
};
struct Preparations {
    std::string id;
    friend bool operator==(const Preparations&, const Preparations&) = default;
};
struct History {
    RoomKind kind = RoomKind::Topic;
    std::string id;
    friend bool operator==(const History&, const History&) = default;
};
struct TopicDiscussion {
    TopicDiscussionRequest body;
    friend bool operator==(const TopicDiscussion&, const TopicDiscussion&) = default;
};
struct PublishTopic {
    PublishTopicRequest body;
    friend bool operator==(const PublishTopic&, const PublishTopic&) = default;
};
struct Mentions {
    std::string id;
    std::string query;
    friend bool operator==(const Mentions&, const Mentions&) = default;
};
struct Send {
    RoomKind kind = RoomKind::Topic;
    std::string id;
    std::string text;
    std::optional<std::string> reply_to;
    std::optional<std::string> mention;
    std::optional<std::string> recipient;
    std::optional<std::string> key;  // none: the bridge makes one
    friend bool operator==(const Send&, const Send&) = default;
};
struct StartDm {
    std::string agent_id;
    friend bool operator==(const StartDm&, const StartDm&) = default;
};
struct Read {
    std::string id;
    std::uint64_t sequence = 0;
    friend bool operator==(const Read&, const Read&) = default;
};
ORVEK_UNIT_OPERATION(LocalModel);
struct SaveLocalModel {
    ModelUpdate settings;
    friend bool operator==(const SaveLocalModel&, const SaveLocalModel&) = default;
};
ORVEK_UNIT_OPERATION(CheckLocalModel);
struct ListLocalModels {
    ManualProvider connection;
    friend bool operator==(const ListLocalModels&, const ListLocalModels&) = default;
};
ORVEK_UNIT_OPERATION(Settings);
struct WorkspaceAccess {
    WorkspaceChange body;
    friend bool operator==(const WorkspaceAccess&, const WorkspaceAccess&) = default;
};
struct SaveSettings {
    std::string id;
    AgentSettings settings;
    AgentSettings expected;
    friend bool operator==(const SaveSettings&, const SaveSettings&) = default;
};
struct HideAgent {
    std::string id;
    friend bool operator==(const HideAgent&, const HideAgent&) = default;
};
struct RemoveAgent {
    std::string id;
    friend bool operator==(const RemoveAgent&, const RemoveAgent&) = default;
};

#undef ORVEK_UNIT_OPERATION

}  // namespace operations

using OperationVariant =
    std::variant<operations::Session, operations::ShellReady, operations::BeginLogin,
                 operations::OpenLogin, operations::OpenHelp, operations::PollLogin,
                 operations::CancelLogin, operations::Logout, operations::Sync, operations::Account,
                 operations::Topics, operations::Dms, operations::Contacts, operations::Devices,
                 operations::Unread, operations::Inbox, operations::Preparations,
                 operations::History, operations::TopicDiscussion, operations::PublishTopic,
                 operations::Mentions, operations::Send, operations::StartDm, operations::Read,
                 operations::LocalModel, operations::SaveLocalModel, operations::CheckLocalModel,
                 operations::ListLocalModels, operations::Settings, operations::WorkspaceAccess,
                 operations::SaveSettings, operations::HideAgent, operations::RemoveAgent>;

// The variant's number is its position; std::get, std::holds_alternative and
// std::visit work on an Operation directly, e.g.
// std::get<Operation::Read>(operation).sequence.
struct Operation : OperationVariant {
    using OperationVariant::OperationVariant;

    using Session = operations::Session;
    using ShellReady = operations::ShellReady;
    using BeginLogin = operations::BeginLogin;
    using OpenLogin = operations::OpenLogin;
    using OpenHelp = operations::OpenHelp;
    using PollLogin = operations::PollLogin;
    using CancelLogin = operations::CancelLogin;
    using Logout = operations::Logout;
    using Sync = operations::Sync;
    using Account = operations::Account;
    using Topics = operations::Topics;
    using Dms = operations::Dms;
    using Contacts = operations::Contacts;
    using Devices = operations::Devices;
    using Unread = operations::Unread;
    using Inbox = operations::Inbox;
    using Preparations = operations::Preparations;
    using History = operations::History;
    using TopicDiscussion = operations::TopicDiscussion;
    using PublishTopic = operations::PublishTopic;
    using Mentions = operations::Mentions;
    using Send = operations::Send;
    using StartDm = operations::StartDm;
    using Read = operations::Read;
    using LocalModel = operations::LocalModel;
    using SaveLocalModel = operations::SaveLocalModel;
    using CheckLocalModel = operations::CheckLocalModel;
    using ListLocalModels = operations::ListLocalModels;
    using Settings = operations::Settings;
    using WorkspaceAccess = operations::WorkspaceAccess;
    using SaveSettings = operations::SaveSettings;
    using HideAgent = operations::HideAgent;
    using RemoveAgent = operations::RemoveAgent;

    friend bool operator==(const Operation&, const Operation&) = default;
};

inline constexpr std::size_t operation_count = 33;
static_assert(std::variant_size_v<OperationVariant> == operation_count);

// Wire names of the operations, in variant order.
inline constexpr std::array<std::string_view, operation_count> operation_wire_names{
    "session",
    "shell_ready",
    "begin_login",
    "open_login",
    "open_help",
    "poll_login",
    "cancel_login",
    "logout",
    "sync",
    "account",
    "topics",
    "dms",
    "contacts",
    "devices",
    "unread",
    "inbox",
    "preparations",
    "history",
    "topic_discussion",
    "publish_topic",
    "mentions",
    "send",
    "start_dm",
    "read",
    "local_model",
    "save_local_model",
    "check_local_model",
    "list_local_models",
    "settings",
    "workspace_access",
    "save_settings",
    "hide_agent",
    "remove_agent",
};

inline std::string_view operation_wire_name(const Operation& operation) {
    return operation_wire_names[operation.index()];
}

// How a variant's payload is read: no fields at all, named fields beside
// "op", or one body record made of every other key.
enum class OperationKind { Unit, Fields, Record };
OperationKind operation_kind(std::size_t variant_index);

// Reads the operation from the request's members other than `revision` and
// `snapshot`, in key order.
std::expected<Operation, std::string> read_operation(JsonMembers leftover);

// Reads the fields of one of the variants with named fields from the members
// kept for it (every member except "op"); keys that name no field are passed
// over. Given a unit or record variant it reads that variant's payload.
std::expected<Operation, std::string> read_struct_variant(std::size_t variant_index,
                                                          JsonMembers kept);

}  // namespace orvek
