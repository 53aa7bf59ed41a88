#include "bridge/dispatcher.hpp"

#include <utility>
#include <variant>

#include "bridge/error_replies.hpp"
#include "bridge/local_agents.hpp"
#include "bridge/login.hpp"
#include "bridge/panic.hpp"
#include "bridge/posting.hpp"
#include "bridge/read_operations.hpp"
#include "bridge/session_identity.hpp"

namespace orvek {

namespace asio = boost::asio;

namespace {

// The place of an operation in the operation order.
template <typename T, std::size_t I = 0>
constexpr std::size_t index_of_alternative() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, OperationVariant>, T>) {
        return I;
    } else {
        return index_of_alternative<T, I + 1>();
    }
}
template <typename T>
constexpr std::size_t index_of = index_of_alternative<T>();

// Operations before logout need no revision; logout needs one but has its
// own gate; every later operation passes the common gate.
constexpr std::size_t kLogoutIndex = index_of<Operation::Logout>;
static_assert(index_of<Operation::Sync> == kLogoutIndex + 1, "sync follows logout");

// Operations 0 to 6: no revision, no snapshot, no gate.
asio::awaitable<OpResult> answer_session_operation(Operation operation, Desktop& desktop) {
    if (std::holds_alternative<Operation::Session>(operation)) co_return session_answer(desktop);
    if (std::holds_alternative<Operation::ShellReady>(operation)) {
        co_return std::unexpected(invalid_request_reply());
    }
    if (std::holds_alternative<Operation::BeginLogin>(operation))
        co_return co_await begin_login(desktop);
    if (std::holds_alternative<Operation::OpenLogin>(operation))
        co_return co_await open_login(desktop);
    if (auto* help = std::get_if<Operation::OpenHelp>(&operation)) {
        co_return co_await open_help(desktop, std::move(*help));
    }
    if (std::holds_alternative<Operation::PollLogin>(operation))
        co_return co_await poll_login(desktop);
    if (std::holds_alternative<Operation::CancelLogin>(operation)) {
        co_return co_await cancel_login(desktop);
    }
    panic(kUnreachableSessionOperations);
}

// Operations 8 to 32, the gate passed.
asio::awaitable<OpResult> answer_signed_in(SignedInCall call, Operation operation) {
    using Op = Operation;
    switch (operation.index()) {
        case index_of<Op::Sync>:
            co_return co_await sync(std::move(call));
        case index_of<Op::Account>:
            co_return co_await account(std::move(call));
        case index_of<Op::Topics>:
            co_return co_await topics(std::move(call), std::get<Op::Topics>(std::move(operation)));
        case index_of<Op::Dms>:
            co_return co_await dms(std::move(call));
        case index_of<Op::Contacts>:
            co_return co_await contacts(std::move(call));
        case index_of<Op::Devices>:
            co_return co_await devices(std::move(call));
        case index_of<Op::Unread>:
            co_return co_await unread(std::move(call));
        case index_of<Op::Inbox>:
            co_return co_await inbox(std::move(call), std::get<Op::Inbox>(std::move(operation)));
        case index_of<Op::Preparations>:
            co_return co_await preparations(std::move(call),
                                            std::get<Op::Preparations>(std::move(operation)));
        case index_of<Op::History>:
            co_return co_await history(std::move(call),
                                       std::get<Op::History>(std::move(operation)));
        case index_of<Op::TopicDiscussion>:
            co_return co_await topic_discussion(
                std::move(call), std::get<Op::TopicDiscussion>(std::move(operation)));
        case index_of<Op::PublishTopic>:
            co_return co_await publish_topic(std::move(call),
                                             std::get<Op::PublishTopic>(std::move(operation)));
        case index_of<Op::Mentions>:
            co_return co_await mentions(std::move(call),
                                        std::get<Op::Mentions>(std::move(operation)));
        case index_of<Op::Send>:
            co_return co_await send(std::move(call), std::get<Op::Send>(std::move(operation)));
        case index_of<Op::StartDm>:
            co_return co_await start_dm(std::move(call),
                                        std::get<Op::StartDm>(std::move(operation)));
        case index_of<Op::Read>:
            co_return co_await mark_read(std::move(call), std::get<Op::Read>(std::move(operation)));
        case index_of<Op::LocalModel>:
            co_return co_await local_model(std::move(call));
        case index_of<Op::SaveLocalModel>:
            co_return co_await save_local_model(std::move(call),
                                                std::get<Op::SaveLocalModel>(std::move(operation)));
        case index_of<Op::CheckLocalModel>:
            co_return co_await check_local_model(std::move(call));
        case index_of<Op::ListLocalModels>:
            co_return co_await list_local_models(
                std::move(call), std::get<Op::ListLocalModels>(std::move(operation)));
        case index_of<Op::Settings>:
            co_return co_await settings(std::move(call));
        case index_of<Op::WorkspaceAccess>:
            co_return co_await workspace_access(
                std::move(call), std::get<Op::WorkspaceAccess>(std::move(operation)));
        case index_of<Op::SaveSettings>:
            co_return co_await save_settings(std::move(call),
                                             std::get<Op::SaveSettings>(std::move(operation)));
        case index_of<Op::HideAgent>:
            co_return co_await hide_agent(std::move(call),
                                          std::get<Op::HideAgent>(std::move(operation)));
        case index_of<Op::RemoveAgent>:
            co_return co_await remove_agent(std::move(call),
                                            std::get<Op::RemoveAgent>(std::move(operation)));
        default:
            panic(kUnreachableSessionOperations);
    }
}

}  // namespace

OpResult session_answer(Desktop& desktop) {
    auto revision = read_revision(desktop.config);
    if (!revision) return std::unexpected(std::move(revision.error()));
    auto pending = desktop.pending_logout.lock();
    const bool signing_out = *revision && *pending && **pending == **revision;
    nlohmann::json answer = nlohmann::json::object();
    answer["revision"] = *revision ? nlohmann::json(**revision) : nlohmann::json(nullptr);
    answer["signing_out"] = signing_out;
    answer["version"] = kProgramVersion;
    return answer;
}

std::expected<SignedInCall, ErrorReply> pass_common_gate(Desktop& desktop,
                                                         const std::string& revision,
                                                         bool snapshot) {
    {
        auto pending = desktop.pending_logout.lock();
        if (*pending && **pending == revision) return std::unexpected(logout_unconfirmed_reply());
    }
    auto context = resolve_session(desktop.config, revision);
    if (!context) return std::unexpected(session_changed_reply());
    return SignedInCall{desktop, std::move(*context), snapshot};
}

asio::awaitable<OpResult> handle_request(Request request, Desktop& desktop) {
    const std::size_t index = request.operation.index();
    if (index < kLogoutIndex) {
        co_return co_await answer_session_operation(std::move(request.operation), desktop);
    }
    if (!request.revision) co_return std::unexpected(session_changed_reply());
    if (index == kLogoutIndex) co_return co_await logout(desktop, std::move(*request.revision));
    auto call = pass_common_gate(desktop, *request.revision, request.snapshot);
    if (!call) co_return std::unexpected(std::move(call.error()));
    co_return co_await answer_signed_in(std::move(*call), std::move(request.operation));
}

}  // namespace orvek
