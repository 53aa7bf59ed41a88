#include "bridge/sign_out.hpp"

#include <cstdint>
#include <utility>

#include "bridge/error_replies.hpp"
#include "bridge/session_identity.hpp"
#include "client/daemon_request.hpp"
#include "ipc/session_store.hpp"

namespace orvek {

namespace asio = boost::asio;

namespace {

// Marks the sign-out of `revision` as pending, in one step with the test of
// the stored revision. Another session stored: 401, the slot untouched. The
// store cannot be read: its failure, with the slot set all the same.
std::expected<void, ErrorReply> mark_sign_out_pending(Desktop& desktop,
                                                      const std::string& revision) {
    auto pending = desktop.pending_logout.lock();
    auto stored = read_revision(desktop.config);
    if (!stored) {
        *pending = revision;
        return std::unexpected(std::move(stored.error()));
    }
    if (*stored && **stored != revision) return std::unexpected(session_changed_reply());
    *pending = revision;
    return {};
}

// The sign-out is done: the slot (when still ours), the sign-in begun before
// it and the unread cache go.
void settle_sign_out(Desktop& desktop, const std::string& revision, std::uint64_t generation) {
    {
        auto pending = desktop.pending_logout.lock();
        if (*pending == revision) pending->reset();
    }
    auto state = desktop.login_state->lock();
    if (state->generation == generation) {
        state->active.reset();
        state->completed = false;
        ++state->generation;
    }
    auto cache = desktop.unread_cache.lock();
    cache->reset();
}

// Ends the stored session at the service and in the store.
asio::awaitable<std::expected<void, ErrorReply>> end_stored_session(Desktop& desktop,
                                                                    const std::string& revision) {
    using Failure = std::unexpected<ErrorReply>;
    const RuntimeConfig& config = desktop.config;
    // Both present: the pending mark read the store through them.
    const std::string& api_base = *config.api_base;
    auto loaded = read_private_session(config, api_base);
    if (!loaded) co_return Failure(std::move(loaded.error()));
    if (!loaded->session) co_return std::expected<void, ErrorReply>{};
    const Session& session = *loaded->session;
    if (revision_of(api_base, session) != revision) co_return Failure(session_changed_reply());

    auto revoked = co_await daemon_request(config, "DELETE", "/v1/auth/session", std::nullopt,
                                           session.token, false, std::nullopt);
    const bool already_unknown =
        !revoked && revoked.error().status == 401 && revoked.error().code == "unauthorized";
    if (!revoked && !already_unknown) co_return Failure(std::move(revoked.error()));

    if (!sign_out_session(*config.session_dir, api_base, session.token)) {
        co_return Failure(private_session_unavailable_reply());
    }
    co_return std::expected<void, ErrorReply>{};
}

}  // namespace

asio::awaitable<OpResult> logout(Desktop& desktop, std::string revision) {
    if (auto marked = mark_sign_out_pending(desktop, revision); !marked) {
        co_return std::unexpected(std::move(marked.error()));
    }
    // A sign-in begun after this point survives the sign-out.
    const std::uint64_t generation = desktop.login_state->lock()->generation;

    auto ended = co_await end_stored_session(desktop, revision);
    if (!ended) co_return std::unexpected(std::move(ended.error()));
    settle_sign_out(desktop, revision, generation);
    co_return nlohmann::json(nullptr);
}

}  // namespace orvek
