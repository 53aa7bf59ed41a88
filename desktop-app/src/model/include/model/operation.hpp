#pragma once

// The operations of the `desktop` command. An operation is tagged by the
// member "op" of the request object and its own fields sit beside it.
//
// Each operation record says everything the reader and the dispatcher need
// of it: its wire name, the gate it passes (`access`), how its payload is
// read (`payload`), and, by payload, its field table (`fields()`) or the
// reader of its body record (`read_body`). Adding an operation is adding a
// record here and its name to `OperationVariant`; the dispatcher does not
// compile until the operation has a handler that fits its gate.

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "model/enums.hpp"
#include "model/json_read.hpp"
#include "model/record_reader.hpp"
#include "model/request_records.hpp"

namespace orvek {

// Which gate an operation passes before it is answered.
enum class OperationAccess {
    Open,      // no revision and no snapshot looked at, no gate
    SignOut,   // needs the request's revision; the sign-out is its own gate
    SignedIn,  // needs the request's revision and passes the common gate
};

// How an operation's payload is read: no fields at all (whatever else the
// request holds is ignored), named fields beside "op" (keys that name no
// field are passed over), or one body record made of every other key.
enum class OperationPayload { Unit, Fields, Record };

namespace operations {

// One row of an operation's field table, read into the data member `Member`
// by the value reader `Reader`.
template <class>
struct MemberOf;
template <class Record, class Value>
struct MemberOf<Value Record::*> {
    using type = Record;
};

template <auto Member, auto Reader>
constexpr FieldRule<typename MemberOf<decltype(Member)>::type> field(std::string_view name,
                                                                     Presence presence) {
    using Record = typename MemberOf<decltype(Member)>::type;
    return {name, presence, &read_into<Record, Member, Reader>};
}

#define ORVEK_OPERATION_TRAITS(Name, Wire, Access, Payload)                \
    static constexpr std::string_view wire_name = Wire;                    \
    static constexpr OperationAccess access = OperationAccess::Access;     \
    static constexpr OperationPayload payload = OperationPayload::Payload; \
    friend bool operator==(const Name&, const Name&) = default

#define ORVEK_UNIT_OPERATION(Name, Wire, Access)          \
    struct Name {                                         \
        ORVEK_OPERATION_TRAITS(Name, Wire, Access, Unit); \
    }

ORVEK_UNIT_OPERATION(Session, "session", Open);
struct ShellReady {
    ORVEK_OPERATION_TRAITS(ShellReady, "shell_ready", Open, Fields);
    std::string document;  // the page's document number, as decimal text
    static constexpr auto fields() {
        return std::array{field<&ShellReady::document, &read_text>("document", Presence::Required)};
    }
};
ORVEK_UNIT_OPERATION(BeginLogin, "begin_login", Open);
ORVEK_UNIT_OPERATION(OpenLogin, "open_login", Open);
struct OpenHelp {
    ORVEK_OPERATION_TRAITS(OpenHelp, "open_help", Open, Record);
    HelpRequest body;
    static constexpr auto read_body = &read_help_request;
};
ORVEK_UNIT_OPERATION(PollLogin, "poll_login", Open);
ORVEK_UNIT_OPERATION(CancelLogin, "cancel_login", Open);
ORVEK_UNIT_OPERATION(Logout, "logout", SignOut);
ORVEK_UNIT_OPERATION(Sync, "sync", SignedIn);
ORVEK_UNIT_OPERATION(Account, "account", SignedIn);
struct Topics {
    ORVEK_OPERATION_TRAITS(Topics, "topics", SignedIn, Fields);
    std::optional<std::string> id;  // none: the list of the person's topics
    static constexpr auto fields() {
        return std::array{field<&Topics::id, &read_optional_text>("id", Presence::Optional)};
    }
};
ORVEK_UNIT_OPERATION(Dms, "dms", SignedIn);
ORVEK_UNIT_OPERATION(Contacts, "contacts", SignedIn);
ORVEK_UNIT_OPERATION(Devices, "devices", SignedIn);
ORVEK_UNIT_OPERATION(Unread, "unread", SignedIn);
struct Inbox {
    ORVEK_OPERATION_TRAITS(Inbox, "inbox", SignedIn, Fields);
    std::optional<std::string> cursor;  // none: the first page
    static constexpr auto fields() {
        return std::array{field<&Inbox::cursor, &read_optional_text>("cursor", Presence::Optional)};
    }
};
struct Preparations {
    ORVEK_OPERATION_TRAITS(Preparations, "preparations", SignedIn, Fields);
    std::string id;
    static constexpr auto fields() {
        return std::array{field<&Preparations::id, &read_text>("id", Presence::Required)};
    }
};
struct History {
    ORVEK_OPERATION_TRAITS(History, "history", SignedIn, Fields);
    RoomKind kind = RoomKind::Topic;
    std::string id;
    static constexpr auto fields() {
        return std::array{
            field<&History::kind, &read_request_enum<RoomKind>>("kind", Presence::Required),
            field<&History::id, &read_text>("id", Presence::Required),
        };
    }
};
struct TopicDiscussion {
    ORVEK_OPERATION_TRAITS(TopicDiscussion, "topic_discussion", SignedIn, Record);
    TopicDiscussionRequest body;
    static constexpr auto read_body = &read_topic_discussion_request;
};
struct PublishTopic {
    ORVEK_OPERATION_TRAITS(PublishTopic, "publish_topic", SignedIn, Record);
    PublishTopicRequest body;
    static constexpr auto read_body = &read_publish_topic_request;
};
struct Mentions {
    ORVEK_OPERATION_TRAITS(Mentions, "mentions", SignedIn, Fields);
    std::string id;
    std::string query;
    static constexpr auto fields() {
        return std::array{
            field<&Mentions::id, &read_text>("id", Presence::Required),
            field<&Mentions::query, &read_text>("query", Presence::Required),
        };
    }
};
struct Send {
    ORVEK_OPERATION_TRAITS(Send, "send", SignedIn, Fields);
    RoomKind kind = RoomKind::Topic;
    std::string id;
    std::string text;
    std::optional<std::string> reply_to;
    std::optional<std::string> mention;
    std::optional<std::string> recipient;
    std::optional<std::string> key;  // none: the bridge makes one
    static constexpr auto fields() {
        return std::array{
            field<&Send::kind, &read_request_enum<RoomKind>>("kind", Presence::Required),
            field<&Send::id, &read_text>("id", Presence::Required),
            field<&Send::text, &read_text>("text", Presence::Required),
            field<&Send::reply_to, &read_optional_text>("reply_to", Presence::Optional),
            field<&Send::mention, &read_optional_text>("mention", Presence::Optional),
            field<&Send::recipient, &read_optional_text>("recipient", Presence::Optional),
            field<&Send::key, &read_optional_text>("key", Presence::Optional),
        };
    }
};
struct StartDm {
    ORVEK_OPERATION_TRAITS(StartDm, "start_dm", SignedIn, Fields);
    std::string agent_id;
    static constexpr auto fields() {
        return std::array{field<&StartDm::agent_id, &read_text>("agent_id", Presence::Required)};
    }
};
struct Read {
    ORVEK_OPERATION_TRAITS(Read, "read", SignedIn, Fields);
    std::string id;
    std::uint64_t sequence = 0;
    static constexpr auto fields() {
        return std::array{
            field<&Read::id, &read_text>("id", Presence::Required),
            field<&Read::sequence, &read_u64>("sequence", Presence::Required),
        };
    }
};
ORVEK_UNIT_OPERATION(LocalModel, "local_model", SignedIn);
struct SaveLocalModel {
    ORVEK_OPERATION_TRAITS(SaveLocalModel, "save_local_model", SignedIn, Fields);
    ModelUpdate settings;
    static constexpr auto fields() {
        return std::array{
            field<&SaveLocalModel::settings, &read_model_update>("settings", Presence::Required)};
    }
};
ORVEK_UNIT_OPERATION(CheckLocalModel, "check_local_model", SignedIn);
struct ListLocalModels {
    ORVEK_OPERATION_TRAITS(ListLocalModels, "list_local_models", SignedIn, Fields);
    ManualProvider connection;
    static constexpr auto fields() {
        return std::array{field<&ListLocalModels::connection, &read_manual_provider>(
            "connection", Presence::Required)};
    }
};
ORVEK_UNIT_OPERATION(Settings, "settings", SignedIn);
struct WorkspaceAccess {
    ORVEK_OPERATION_TRAITS(WorkspaceAccess, "workspace_access", SignedIn, Record);
    WorkspaceChange body;
    static constexpr auto read_body = &read_workspace_change;
};
struct SaveSettings {
    ORVEK_OPERATION_TRAITS(SaveSettings, "save_settings", SignedIn, Fields);
    std::string id;
    AgentSettings settings;
    AgentSettings expected;
    static constexpr auto fields() {
        return std::array{
            field<&SaveSettings::id, &read_text>("id", Presence::Required),
            field<&SaveSettings::settings, &read_agent_settings>("settings", Presence::Required),
            field<&SaveSettings::expected, &read_agent_settings>("expected", Presence::Required),
        };
    }
};
struct HideAgent {
    ORVEK_OPERATION_TRAITS(HideAgent, "hide_agent", SignedIn, Fields);
    std::string id;
    static constexpr auto fields() {
        return std::array{field<&HideAgent::id, &read_text>("id", Presence::Required)};
    }
};
struct RemoveAgent {
    ORVEK_OPERATION_TRAITS(RemoveAgent, "remove_agent", SignedIn, Fields);
    std::string id;
    static constexpr auto fields() {
        return std::array{field<&RemoveAgent::id, &read_text>("id", Presence::Required)};
    }
};

#undef ORVEK_UNIT_OPERATION
#undef ORVEK_OPERATION_TRAITS

// What every operation record holds, by its payload.
template <class Op>
concept OperationRecord = std::same_as<decltype(Op::wire_name), const std::string_view> &&
                          std::same_as<decltype(Op::access), const OperationAccess> &&
                          std::same_as<decltype(Op::payload), const OperationPayload> &&
                          std::default_initializable<Op> &&
                          (Op::payload != OperationPayload::Unit ||
                           std::is_empty_v<Op>)&&(Op::payload != OperationPayload::Fields ||
                                                  requires { Op::fields(); }) &&
                          (Op::payload != OperationPayload::Record ||
                           requires(JsonMembers members) {
                               {Op{std::move(*Op::read_body(members))}};
                           });

}  // namespace operations

// The enumeration of the operations. Its order is the order the wire's
// refusals list the names in, and a variant's position is the number the
// wire accepts in place of its name.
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

// std::get, std::holds_alternative and std::visit work on an Operation
// directly, e.g. std::get<Operation::Read>(operation).sequence.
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

inline constexpr std::size_t operation_count = std::variant_size_v<OperationVariant>;

namespace operations {

template <class Variant>
struct Enumeration;
template <OperationRecord... Ops>
struct Enumeration<std::variant<Ops...>> {
    static constexpr std::array<std::string_view, sizeof...(Ops)> wire_names{Ops::wire_name...};

    template <class F>
    static constexpr void for_each(F&& visit) {
        (visit(std::type_identity<Ops>{}), ...);
    }

    template <class Op>
    static constexpr std::size_t position() {
        std::size_t found = sizeof...(Ops);
        std::size_t at = 0;
        ((std::is_same_v<Op, Ops> ? void(found = at) : void(), ++at), ...);
        return found;
    }
};
using OperationEnumeration = Enumeration<OperationVariant>;

constexpr bool wire_names_are_distinct() {
    const auto& names = OperationEnumeration::wire_names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (names[i] == names[j]) return false;
        }
    }
    return true;
}
static_assert(wire_names_are_distinct(), "two operations share a wire name");

}  // namespace operations

// The wire names of all operations, in the enumeration's order.
inline constexpr const auto& operation_wire_names = operations::OperationEnumeration::wire_names;

// Calls `visit(std::type_identity<Op>{})` for every operation record, in the
// enumeration's order.
template <class F>
constexpr void for_each_operation(F&& visit) {
    operations::OperationEnumeration::for_each(std::forward<F>(visit));
}

// The number the wire accepts in place of `Op`'s name.
template <class Op>
inline constexpr std::size_t operation_number = operations::OperationEnumeration::position<Op>();

inline std::string_view operation_wire_name(const Operation& operation) {
    return std::visit([](const auto& op) { return std::remove_cvref_t<decltype(op)>::wire_name; },
                      operation);
}

// Reads the operation from the request's members other than `revision` and
// `snapshot`, in key order: the tag "op" (a wire name, or an operation's
// number) first, then the payload of the operation it names from the other
// members.
std::expected<Operation, std::string> read_operation(JsonMembers leftover);

}  // namespace orvek
