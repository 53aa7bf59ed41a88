#include "bridge/login.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "bridge/blocking_pool.hpp"
#include "bridge/error_replies.hpp"
#include "bridge/grant_check.hpp"
#include "bridge/session_identity.hpp"
#include "client/daemon_request.hpp"

namespace orvek {

namespace asio = boost::asio;

namespace {

ErrorReply authorization_pending_reply() { return make_error_reply(428, "authorization_pending"); }
ErrorReply login_session_changed_reply() { return make_error_reply(409, "session_changed"); }

bool is_unauthorized(const ErrorReply& failure) {
    return failure.status == 401 && failure.code == "unauthorized";
}

// Drops the challenge (if any) and starts a new generation.
void drop_challenge(LoginState& state) {
    state.active.reset();
    state.completed = false;
    ++state.generation;
}

bool is_live(const LoginState& state, MonotonicTime now) {
    return state.active && now < state.active->expires_at;
}

// What a poll carries out of the lock: the challenge it polls for.
struct PollTicket {
    std::uint64_t generation = 0;
    std::string device_code;
    std::shared_ptr<const StoreRevision> store_revision;
};

// The start of a poll, under "login lock".
std::expected<PollTicket, ErrorReply> start_poll(Desktop& desktop) {
    auto state = desktop.login_state->lock();
    const MonotonicTime now = desktop.services.monotonic_now();
    if (!is_live(*state, now)) return std::unexpected(invalid_device_code_reply());
    ActiveChallenge& challenge = *state->active;
    if (challenge.in_flight || now < challenge.next_poll_at) {
        return std::unexpected(authorization_pending_reply());
    }
    challenge.next_poll_at = now + challenge.interval;
    challenge.in_flight = true;
    return PollTicket{state->generation, challenge.device_code, challenge.store_revision};
}

// The end of a poll that failed before a session was granted: a retry code
// keeps the live challenge for the next poll, any other failure drops it, and
// a challenge that expired or was replaced meanwhile turns the failure into
// 400 "invalid_device_code".
ErrorReply fail_poll(Desktop& desktop, std::uint64_t generation, ErrorReply failure) {
    auto state = desktop.login_state->lock();
    const MonotonicTime now = desktop.services.monotonic_now();
    if (state->generation == generation && is_live(*state, now)) {
        if (keeps_challenge(failure.code)) {
            state->active->in_flight = false;
        } else {
            drop_challenge(*state);
        }
        return failure;
    }
    if (state->generation == generation) drop_challenge(*state);
    return invalid_device_code_reply();
}

// A poll's claim on its challenge. A poll that stops without reaching its
// failure or success step (the blocking task failed, the task was abandoned
// while it waited) must still give the challenge back, or every later poll
// would be refused with 428 until the code expires.
class PollClaim {
  public:
    PollClaim(std::shared_ptr<LoginStateLock> login_state, std::uint64_t generation)
        : login_state_(std::move(login_state)), generation_(generation) {}
    PollClaim(const PollClaim&) = delete;
    PollClaim& operator=(const PollClaim&) = delete;
    ~PollClaim() {
        if (!login_state_) return;
        auto state = login_state_->lock();
        if (state->generation == generation_ && state->active) state->active->in_flight = false;
    }

    // The failure or success step has settled the state.
    void settled() { login_state_.reset(); }

  private:
    std::shared_ptr<LoginStateLock> login_state_;
    std::uint64_t generation_;
};

// The store's revision as the poll sees it, compared with the challenge's.
std::expected<void, ErrorReply> check_store_unchanged(const RuntimeConfig& config,
                                                      const StoreRevision& expected) {
    if (!config.session_dir || !config.api_base) {
        return std::unexpected(private_session_unavailable_reply());
    }
    auto current = session_revision(*config.session_dir, *config.api_base);
    if (!current) return std::unexpected(private_session_unavailable_reply());
    if (*current != expected) return std::unexpected(login_session_changed_reply());
    return {};
}

// The runtime picks up the new session at once instead of at its next look.
asio::awaitable<void> wake_runtime(const RuntimeConfig& config, std::string token) {
    (void)co_await daemon_request(config, "POST", "/local/v1/wake", std::nullopt, std::move(token),
                                  false, std::nullopt);
}

// Steps 2 to 5 of begin_login, after the earlier challenge was dropped.
asio::awaitable<std::expected<std::pair<Grant, url::Url>, ErrorReply>> fetch_grant(
    const RuntimeConfig& config, StoreRevision& store_revision) {
    using Failure = std::unexpected<ErrorReply>;
    if (!config.api_base) co_return Failure(invalid_config_reply());
    auto loaded = read_private_session(config, *config.api_base);
    if (!loaded) co_return Failure(std::move(loaded.error()));
    store_revision = loaded->revision;

    if (loaded->session) {
        auto me = co_await daemon_request(config, "GET", "/v1/me", std::nullopt,
                                          loaded->session->token, false, std::nullopt);
        if (me) co_return Failure(login_session_changed_reply());
        if (!is_unauthorized(me.error())) co_return Failure(std::move(me.error()));
    }

    auto answer =
        co_await daemon_request(config, "POST", "/v1/auth/device", nlohmann::json::object(),
                                std::nullopt, false, std::nullopt);
    if (!answer) co_return Failure(std::move(answer.error()));
    auto grant = read_grant(std::move(*answer));
    if (!grant) co_return Failure(invalid_response_reply());
    auto verification_uri = check_grant(*grant);
    if (!verification_uri) co_return Failure(invalid_response_reply());
    co_return std::pair{std::move(*grant), std::move(*verification_uri)};
}

}  // namespace

bool keeps_challenge(std::string_view code) {
    return code == "slow_down" || code == "daemon_unavailable" || code == "request_unconfirmed" ||
           code == "authorization_pending";
}

nlohmann::json login_code_answer(const Grant& grant) {
    nlohmann::json answer = nlohmann::json::object();
    answer["code"] = grant.user_code;
    answer["expires_in"] = grant.expires_in;
    answer["interval"] = grant.interval;
    return answer;
}

asio::awaitable<OpResult> begin_login(Desktop& desktop) {
    std::uint64_t generation = 0;
    {
        auto state = desktop.login_state->lock();
        drop_challenge(*state);
        generation = state->generation;
    }

    StoreRevision store_revision = StoreRevision::generation(0);
    auto fetched = co_await fetch_grant(desktop.config, store_revision);
    if (!fetched) co_return std::unexpected(std::move(fetched.error()));
    auto& [grant, verification_uri] = *fetched;

    const MonotonicTime now = desktop.services.monotonic_now();
    {
        auto state = desktop.login_state->lock();
        // A begin, cancel, sign-out or commit came in while the grant was
        // fetched: the newer state stands and this grant is discarded.
        if (state->generation != generation) co_return std::unexpected(invalid_device_code_reply());
        const std::chrono::seconds interval(grant.interval);
        state->active = ActiveChallenge{
            .device_code = grant.device_code,
            .verification_uri = std::move(verification_uri),
            .expires_at = now + std::chrono::seconds(grant.expires_in),
            .next_poll_at = now + interval,
            .interval = interval,
            .store_revision = std::make_shared<const StoreRevision>(std::move(store_revision)),
            .in_flight = false,
        };
    }
    co_return login_code_answer(grant);
}

asio::awaitable<OpResult> open_login(Desktop& desktop) {
    std::string address;
    {
        auto state = desktop.login_state->lock();
        if (!is_live(*state, desktop.services.monotonic_now())) {
            co_return std::unexpected(invalid_device_code_reply());
        }
        address = state->active->verification_uri.href();
    }
    co_return co_await open_url(desktop, std::move(address));
}

asio::awaitable<OpResult> poll_login(Desktop& desktop) {
    auto ticket = start_poll(desktop);
    if (!ticket) co_return std::unexpected(std::move(ticket.error()));
    PollClaim claim(desktop.login_state, ticket->generation);

    auto fail = [&](ErrorReply failure) {
        claim.settled();
        return std::unexpected(fail_poll(desktop, ticket->generation, std::move(failure)));
    };

    if (auto unchanged = check_store_unchanged(desktop.config, *ticket->store_revision);
        !unchanged) {
        co_return fail(std::move(unchanged.error()));
    }

    nlohmann::json body = nlohmann::json::object();
    body["device_code"] = ticket->device_code;
    auto answer = co_await daemon_request(desktop.config, "POST", "/v1/auth/device/token",
                                          std::move(body), std::nullopt, false, std::nullopt);
    if (!answer) co_return fail(std::move(answer.error()));
    auto session = read_session(std::move(*answer));
    if (!session) co_return fail(invalid_response_reply());

    // Named, not a temporary of the co_await expression: g++ 12 destroys a
    // lambda temporary passed inside co_await twice.
    auto commit = [session = std::move(*session), config = desktop.config,
                   store_revision = ticket->store_revision, login_state = desktop.login_state,
                   generation = ticket->generation, now = desktop.services.monotonic_now]() {
        return finish_device_login(session, config, store_revision, login_state, generation, now);
    };
    auto finished = co_await run_blocking(desktop, std::move(commit));
    // The blocking task itself failed: the commit's outcome is unknown, so
    // the state is left to the claim, which only frees the challenge.
    if (!finished) co_return std::unexpected(private_session_unavailable_reply());
    claim.settled();
    if (!*finished) co_return std::unexpected(std::move(finished->error()));

    co_await wake_runtime(desktop.config, std::move((*finished)->token));
    co_return nlohmann::json(nullptr);
}

asio::awaitable<OpResult> cancel_login(Desktop& desktop) {
    auto cancelled = cancel_pending_login(desktop);
    if (!cancelled) co_return std::unexpected(std::move(cancelled.error()));
    co_return nlohmann::json(nullptr);
}

std::expected<void, ErrorReply> cancel_pending_login(Desktop& desktop) {
    auto state = desktop.login_state->lock();
    if (state->completed) return std::unexpected(login_session_changed_reply());
    drop_challenge(*state);
    return {};
}

std::expected<bool, ErrorReply> store_device_session(const RuntimeConfig& config,
                                                     const Session& session,
                                                     const StoreRevision& expected,
                                                     StillCurrent still_current) {
    if (!config.session_dir || !config.api_base) {
        return std::unexpected(private_session_unavailable_reply());
    }
    auto written = write_human_session(*config.session_dir, *config.api_base, session, expected,
                                       still_current);
    if (!written) return std::unexpected(private_session_unavailable_reply());
    return *written;
}

bool is_login_current(LoginStateLock& login_state, std::uint64_t generation,
                      std::optional<LoginHold>& holder, const MonotonicClockReader& now) {
    holder.reset();
    LoginHold hold = login_state.lock();
    if (hold->generation != generation || !is_live(*hold, now())) return false;
    holder.emplace(std::move(hold));
    return true;
}

std::expected<Session, ErrorReply> finish_device_login(
    Session session, RuntimeConfig config, std::shared_ptr<const StoreRevision> store_revision,
    std::shared_ptr<LoginStateLock> login_state, std::uint64_t generation,
    MonotonicClockReader now) {
    std::optional<LoginHold> holder;
    auto still_current = [&] { return is_login_current(*login_state, generation, holder, now); };
    const auto written = store_device_session(config, session, *store_revision, still_current);

    // The store's lock file is released; "login lock" is still held when the
    // test found the challenge current, so nothing came in between.
    if (!holder) holder.emplace(login_state->lock());
    LoginState& state = **holder;
    const bool committed = written && *written;
    const bool current = state.generation == generation && is_live(state, now());
    if (state.generation == generation) {
        state.active.reset();
        ++state.generation;
        state.completed = committed;
    }
    holder.reset();

    if (committed) return session;
    if (!current) return std::unexpected(invalid_device_code_reply());
    if (!written) return std::unexpected(written.error());
    return std::unexpected(login_session_changed_reply());
}

}  // namespace orvek
