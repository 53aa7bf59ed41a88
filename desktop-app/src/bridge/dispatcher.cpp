/*
 * Takes a parsed request to the handler of its operation and returns the handler's result.
 * `handle_request` unpacks the operation, `pass_gate_and_answer` applies the gate named by the
 * operation's type, and `OperationHandlers` picks the handler by overload. Open operations need no
 * revision, the sign-out needs one, and signed-in operations must also get through
 * `pass_common_gate`, which resolves the session. The pending sign-out in `Desktop` is shared
 * state: it is read under its lock both by that gate and by `session_answer`.
 */
#include "bridge/dispatcher.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "bridge/error_replies.hpp"
#include "bridge/local_agents.hpp"
#include "bridge/login.hpp"
#include "bridge/posting.hpp"
#include "bridge/read_operations.hpp"
#include "bridge/session_identity.hpp"

namespace orvek {

namespace asio = boost::asio;

namespace {

using Reply = asio::awaitable<OpResult>;
using Op = Operation;

// Wraps a result that is already known as an awaitable, so that synchronous answers fit the common
// return type. The result is taken by value and thus lives in the coroutine until it is returned.
Reply answer_now(OpResult result) { co_return result; }

// The handler of every operation, in one overload set. What a handler is
// given follows from the gate its operation passes: an open operation gets
// the `Desktop`, the sign-out also the request's revision, a signed-in
// operation the call the common gate made. An operation without a handler,
// or with one for another gate, does not compile.
struct OperationHandlers {
    // Open operations.
    Reply operator()(Desktop& desktop, Op::Session) const {
        return answer_now(session_answer(desktop));
    }
    // The desktop command answers `shell_ready` itself; here it is refused.
    Reply operator()(Desktop&, Op::ShellReady) const {
        return answer_now(std::unexpected(invalid_request_reply()));
    }
    // An unnamed operation parameter only selects the overload; a named `op` carries fields and is
    // moved on to the handler.
    Reply operator()(Desktop& desktop, Op::BeginLogin) const { return begin_login(desktop); }
    Reply operator()(Desktop& desktop, Op::OpenLogin) const { return open_login(desktop); }
    Reply operator()(Desktop& desktop, Op::OpenHelp op) const {
        return open_help(desktop, std::move(op));
    }
    Reply operator()(Desktop& desktop, Op::PollLogin) const { return poll_login(desktop); }
    Reply operator()(Desktop& desktop, Op::CancelLogin) const { return cancel_login(desktop); }

    // The sign-out.
    Reply operator()(Desktop& desktop, std::string revision, Op::Logout) const {
        // The handler gets the revision from the request itself and has to deal with the session
        // on its own, as no `SignedInCall` is made for it.
        return logout(desktop, std::move(revision));
    }

    // Signed-in operations.
    Reply operator()(SignedInCall call, Op::Sync) const { return sync(std::move(call)); }
    Reply operator()(SignedInCall call, Op::Account) const { return account(std::move(call)); }
    Reply operator()(SignedInCall call, Op::Topics op) const {
        return topics(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::Dms) const { return dms(std::move(call)); }
    Reply operator()(SignedInCall call, Op::Contacts) const { return contacts(std::move(call)); }
    Reply operator()(SignedInCall call, Op::Devices) const { return devices(std::move(call)); }
    Reply operator()(SignedInCall call, Op::Unread) const { return unread(std::move(call)); }
    Reply operator()(SignedInCall call, Op::Inbox op) const {
        return inbox(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::Preparations op) const {
        return preparations(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::History op) const {
        return history(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::TopicDiscussion op) const {
        return topic_discussion(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::PublishTopic op) const {
        return publish_topic(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::Mentions op) const {
        return mentions(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::Send op) const {
        return send(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::StartDm op) const {
        return start_dm(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::Read op) const {
        return mark_read(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::LocalModel) const {
        return local_model(std::move(call));
    }
    Reply operator()(SignedInCall call, Op::SaveLocalModel op) const {
        return save_local_model(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::CheckLocalModel) const {
        return check_local_model(std::move(call));
    }
    Reply operator()(SignedInCall call, Op::ListLocalModels op) const {
        return list_local_models(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::Settings) const { return settings(std::move(call)); }
    Reply operator()(SignedInCall call, Op::WorkspaceAccess op) const {
        return workspace_access(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::SaveSettings op) const {
        return save_settings(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::HideAgent op) const {
        return hide_agent(std::move(call), std::move(op));
    }
    Reply operator()(SignedInCall call, Op::RemoveAgent op) const {
        return remove_agent(std::move(call), std::move(op));
    }
};

// Passes the gate its operation record names, then runs its handler.
template <operations::OperationRecord Record>
Reply pass_gate_and_answer(Desktop& desktop, std::optional<std::string> revision, bool snapshot,
                           Record operation) {
    // `Record` is known at compile time, so only the branch for its access level is instantiated.
    // That is why a handler needs just the one signature that matches its gate.
    constexpr OperationHandlers answer;
    if constexpr (Record::access == OperationAccess::Open) {
        co_return co_await answer(desktop, std::move(operation));
    } else {
        // A request without a revision names no session, so it is answered like one whose session
        // has changed. This covers the sign-out and the signed-in operations.
        if (!revision) co_return std::unexpected(session_changed_reply());
        // The sign-out goes round the common gate on purpose: that gate refuses a revision whose
        // sign-out is pending, so repeating an unconfirmed sign-out would be turned away there.
        if constexpr (Record::access == OperationAccess::SignOut) {
            co_return co_await answer(desktop, std::move(*revision), std::move(operation));
        } else {
            // A new access level stops the build here instead of being treated as signed in.
            static_assert(Record::access == OperationAccess::SignedIn);
            auto call = pass_common_gate(desktop, *revision, snapshot);
            // The gate's own error is passed on, so the caller can tell an unconfirmed sign-out
            // from a changed session.
            if (!call) co_return std::unexpected(std::move(call.error()));
            co_return co_await answer(std::move(*call), std::move(operation));
        }
    }
}

}  // namespace

// Reports the current session without passing a gate, so it also answers when nobody is signed in;
// "revision" is then null. A revision that cannot be read is an error and not the same as having
// none.
OpResult session_answer(Desktop& desktop) {
    auto revision = read_revision(desktop.config);
    if (!revision) return std::unexpected(std::move(revision.error()));
    auto pending = desktop.pending_logout.lock();
    // The first `*` on `pending` goes through the lock handle, the second through the optional. A
    // pending sign-out counts only for the current revision: with "a" pending and "a" current this
    // is true, with "b" current or no session it is false.
    const bool signing_out = *revision && *pending && **pending == **revision;
    nlohmann::json answer = nlohmann::json::object();
    answer["revision"] = *revision ? nlohmann::json(**revision) : nlohmann::json(nullptr);
    answer["signing_out"] = signing_out;
    answer["version"] = kProgramVersion;
    return answer;
}

// Order matters: the pending sign-out is tested first, so a session being signed out gets its own
// reply even if it could still be resolved. The inner braces release the lock before
// `resolve_session` runs. Whatever keeps the session from being resolved is reported as a changed
// session.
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

// `request` is taken by value and stays in this coroutine until the inner one has finished.
// `desktop` is only a reference and must outlive the whole call.
asio::awaitable<OpResult> handle_request(Request request, Desktop& desktop) {
    // `std::visit` demands one return type for all alternatives, and `Reply` provides it. The
    // visitor merely creates the awaitable, moving the revision and the operation into it; the
    // outer `co_await` is what runs it.
    co_return co_await std::visit(
        [&](auto& operation) {
            return pass_gate_and_answer(desktop, std::move(request.revision), request.snapshot,
                                        std::move(operation));
        },
        request.operation);
}

}  // namespace orvek
