// Device sign-in against the fake runtime over the real socket: the grant,
// the pacing of polls, the commit to the session store and the wake request,
// and what a cancel or a new begin does to a poll that is under way.

#include <boost/asio/detached.hpp>
#include <boost/asio/execution.hpp>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "login_test_support.hpp"

namespace orvek::testing {
namespace {

constexpr std::string_view kDeviceCode = "dc-7f3a9c21";
constexpr std::string_view kNewToken = "hmn1_granted-session";

json grant_json(std::uint64_t interval = 1) {
    return {{"device_code", kDeviceCode},
            {"user_code", "WDJB-MJHT"},
            {"verification_uri", "https://quendral.example/activate"},
            {"expires_in", 600},
            {"interval", interval}};
}

json granted_session() { return {{"token", kNewToken}, {"expires_at", "2099-01-01T00:00:00Z"}}; }

fake::Route grant_route() { return route("POST", "/v1/auth/device", {json_answer(grant_json())}); }
fake::Route token_route(std::vector<fake::Answer> answers) {
    return route("POST", "/v1/auth/device/token", std::move(answers));
}
fake::Route wake_route() { return route("POST", "/local/v1/wake", {json_answer(json::object())}); }

class DeviceLogin : public LoginFixture {
  protected:
    // Begins a sign-in that must succeed, then lets its interval pass.
    void begin_and_wait_interval(std::chrono::seconds interval = 1s) {
        const OpResult begun = run(begin_login(*desktop_));
        ASSERT_TRUE(begun.has_value()) << outcome_text(begun);
        clock_.advance(interval);
    }
    std::string poll() { return outcome_text(run(poll_login(*desktop_))); }
    std::optional<std::string> stored_token() const {
        auto bytes = session_file();
        if (!bytes) return std::nullopt;
        auto session = parse_session_file(*bytes);
        return session ? std::optional<std::string>(session->token) : std::nullopt;
    }
};

TEST_F(DeviceLogin, BeginPollCommitAndWake) {
    serve({grant_route(),
           token_route(
               {failure_answer(400, "authorization_pending"), json_answer(granted_session())}),
           wake_route()});

    EXPECT_EQ(outcome_text(run(begin_login(*desktop_))),
              R"(answer {"code":"WDJB-MJHT","expires_in":600,"interval":1})");
    const auto device = sent_to("POST", "/v1/auth/device");
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device[0].body, "{}");
    EXPECT_FALSE(header_of(device[0], "authorization"));
    EXPECT_TRUE(sent_to("GET", "/v1/me").empty()) << "nobody was signed in";

    // Too early: answered at once, nothing sent.
    const std::size_t before = runtime_->requests().size();
    EXPECT_EQ(poll(), R"(error 428 "authorization_pending")");
    EXPECT_EQ(runtime_->requests().size(), before);

    // The service's own "not yet" keeps its status and the challenge.
    clock_.advance(1s);
    EXPECT_EQ(poll(), R"(error 400 "authorization_pending")");
    const auto polls = sent_to("POST", "/v1/auth/device/token");
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(parse_json_text(polls[0].body).value(), json({{"device_code", kDeviceCode}}));
    EXPECT_FALSE(header_of(polls[0], "authorization"));
    ASSERT_TRUE(login_state().active.has_value());
    EXPECT_FALSE(login_state().active->in_flight);

    // The next poll is one interval after the start of the previous one.
    clock_.advance(999ms);
    EXPECT_EQ(poll(), R"(error 428 "authorization_pending")");
    clock_.advance(1ms);
    EXPECT_EQ(poll(), "answer null");

    EXPECT_EQ(stored_token(), std::string(kNewToken));
    const auto wakes = sent_to("POST", "/local/v1/wake");
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_EQ(header_of(wakes[0], "authorization"), "Bearer " + std::string(kNewToken));
    EXPECT_TRUE(wakes[0].body.empty());

    const LoginState state = login_state();
    EXPECT_FALSE(state.active.has_value());
    EXPECT_TRUE(state.completed);
    EXPECT_EQ(outcome_text(run(cancel_login(*desktop_))), R"(error 409 "session_changed")");
    EXPECT_EQ(poll(), R"(error 400 "invalid_device_code")");
    // The page learns of the new session from its next session read.
    const OpResult session = call(op("session", std::nullopt));
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ((*session)["revision"],
              revision_of(kApiBase, Session{std::string(kNewToken),
                                            parse_rfc3339("2099-01-01T00:00:00Z").value()}));
}

TEST_F(DeviceLogin, CancelWhileTheTokenRequestIsHeldCommitsNothing) {
    // A stored session the service no longer accepts: a new grant is fetched.
    sign_in("hmn1_revoked-elsewhere");
    serve({route("GET", "/v1/me", {failure_answer(401, "unauthorized")}), grant_route(),
           token_route({held_answer(json_answer(granted_session()), "token")}), wake_route()});
    begin_and_wait_interval();
    const auto me = sent_to("GET", "/v1/me");
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(header_of(me[0], "authorization"), "Bearer hmn1_revoked-elsewhere");
    const auto bytes_before = session_file();
    const auto files_before = config_files();

    auto polling = start(poll_login(*desktop_));
    ASSERT_TRUE(wait_for_sent("POST", "/v1/auth/device/token"));
    EXPECT_TRUE(cancel_pending_login(*desktop_).has_value());
    runtime_->release("token");

    EXPECT_EQ(outcome_text(finish(std::move(polling))), R"(error 400 "invalid_device_code")");
    EXPECT_EQ(session_file(), bytes_before);
    EXPECT_EQ(config_files(), files_before) << "no temporary file is left behind";
    EXPECT_TRUE(sent_to("POST", "/local/v1/wake").empty());
    EXPECT_FALSE(login_state().completed);
}

TEST_F(DeviceLogin, CancelDuringTheCommitWaitsForItAndIsRefused) {
    serve({grant_route(), token_route({json_answer(granted_session())}), wake_route()});
    begin_and_wait_interval();

    // The commit's still-current test reads the clock under "login lock".
    clock_.pause_next_reading_on(pool_thread());
    auto polling = start(poll_login(*desktop_));
    ASSERT_TRUE(clock_.wait_until_paused());

    std::promise<void> cancel_started;
    auto cancelling = std::async(std::launch::async, [&] {
        cancel_started.set_value();
        return cancel_pending_login(*desktop_);
    });
    cancel_started.get_future().wait();
    EXPECT_EQ(cancelling.wait_for(100ms), std::future_status::timeout)
        << "the cancel must wait while the commit holds the sign-in state";

    clock_.resume();
    EXPECT_EQ(outcome_text(finish(std::move(polling))), "answer null");
    const auto cancelled = cancelling.get();
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error(), error(409, "session_changed"));
    EXPECT_EQ(stored_token(), std::string(kNewToken));
    EXPECT_EQ(sent_to("POST", "/local/v1/wake").size(), 1u);
}

TEST_F(DeviceLogin, TokenFailuresKeepOrDropTheChallengeByCode) {
    struct Case {
        unsigned status;
        std::string code;
        bool keeps;
    };
    const std::vector<Case> cases = {
        {400, "slow_down", true},
        {429, "slow_down", true},
        {503, "daemon_unavailable", true},
        {503, "request_unconfirmed", true},
        {401, "authorization_pending", true},
        {403, "untrusted_daemon_peer", false},
        {400, "expired_token", false},
        {400, "access_denied", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " " + std::to_string(c.status));
        serve({grant_route(), token_route({failure_answer(c.status, c.code)})});
        begin_and_wait_interval();
        const std::uint64_t generation = login_state().generation;
        EXPECT_EQ(poll(), "error " + std::to_string(c.status) + " \"" + c.code + "\"");
        const LoginState state = login_state();
        if (c.keeps) {
            ASSERT_TRUE(state.active.has_value());
            EXPECT_FALSE(state.active->in_flight);
            EXPECT_EQ(state.generation, generation);
            // The interval does not grow, whatever the service said.
            EXPECT_EQ(state.active->interval, 1s);
            EXPECT_EQ(poll(), R"(error 428 "authorization_pending")");
        } else {
            EXPECT_FALSE(state.active.has_value());
            EXPECT_EQ(state.generation, generation + 1);
            clock_.advance(1s);
            EXPECT_EQ(poll(), R"(error 400 "invalid_device_code")");
        }
    }
}

TEST_F(DeviceLogin, UnreadableTokenAnswerDropsTheChallenge) {
    serve({grant_route(), token_route({json_answer({{"token", kNewToken}})})});
    begin_and_wait_interval();
    EXPECT_EQ(poll(), R"(error 502 "invalid_response")");
    EXPECT_FALSE(login_state().active.has_value());
    EXPECT_FALSE(session_file().has_value());
}

TEST_F(DeviceLogin, SessionTheStoreRefusesIsNotCommitted) {
    // An agent's token is never stored as a person's session.
    serve({grant_route(),
           token_route(
               {json_answer({{"token", "agt1_agent"}, {"expires_at", "2099-01-01T00:00:00Z"}})}),
           wake_route()});
    begin_and_wait_interval();
    EXPECT_EQ(poll(), R"(error 500 "private_session_unavailable")");
    EXPECT_FALSE(session_file().has_value());
    EXPECT_FALSE(login_state().active.has_value());
    EXPECT_FALSE(login_state().completed);
    EXPECT_TRUE(sent_to("POST", "/local/v1/wake").empty());
}

TEST_F(DeviceLogin, SecondPollWhileOneIsRunningIsPending) {
    serve({grant_route(),
           token_route({held_answer(failure_answer(400, "authorization_pending"), "token")})});
    begin_and_wait_interval();
    auto first = start(poll_login(*desktop_));
    ASSERT_TRUE(wait_for_sent("POST", "/v1/auth/device/token"));
    clock_.advance(5s);
    EXPECT_EQ(poll(), R"(error 428 "authorization_pending")");
    runtime_->release("token");
    EXPECT_EQ(outcome_text(finish(std::move(first))), R"(error 400 "authorization_pending")");
    EXPECT_EQ(sent_to("POST", "/v1/auth/device/token").size(), 1u);
}

TEST_F(DeviceLogin, NewBeginEndsThePollOfTheOlderChallenge) {
    serve({grant_route(), token_route({held_answer(json_answer(granted_session()), "token")})});
    begin_and_wait_interval();
    auto older = start(poll_login(*desktop_));
    ASSERT_TRUE(wait_for_sent("POST", "/v1/auth/device/token"));
    ASSERT_TRUE(run(begin_login(*desktop_)).has_value());
    const std::uint64_t generation = login_state().generation;
    runtime_->release("token");

    EXPECT_EQ(outcome_text(finish(std::move(older))), R"(error 400 "invalid_device_code")");
    EXPECT_FALSE(session_file().has_value());
    const LoginState state = login_state();
    ASSERT_TRUE(state.active.has_value()) << "the newer challenge stays";
    EXPECT_FALSE(state.active->in_flight);
    EXPECT_EQ(state.generation, generation);
}

TEST_F(DeviceLogin, BeginRefusesWhileTheStoredSessionIsAccepted) {
    const std::string revision = sign_in();
    serve({route("GET", "/v1/me", {json_answer({{"anything", true}})}), grant_route()});
    EXPECT_EQ(outcome_text(run(begin_login(*desktop_))), R"(error 409 "session_changed")");
    EXPECT_TRUE(sent_to("POST", "/v1/auth/device").empty());

    serve({route("GET", "/v1/me", {failure_answer(503, "daemon_unavailable")}), grant_route()});
    EXPECT_EQ(outcome_text(run(begin_login(*desktop_))), R"(error 503 "daemon_unavailable")");
    EXPECT_TRUE(sent_to("POST", "/v1/auth/device").empty());
    EXPECT_FALSE(login_state().active.has_value());
}

TEST_F(DeviceLogin, BeginEndsTheEarlierChallengeWhateverHappensNext) {
    serve({grant_route()});
    ASSERT_TRUE(run(begin_login(*desktop_)).has_value());
    const std::uint64_t generation = login_state().generation;
    serve({route("POST", "/v1/auth/device", {failure_answer(503, "request_unconfirmed")})});
    EXPECT_EQ(outcome_text(run(begin_login(*desktop_))), R"(error 503 "request_unconfirmed")");
    EXPECT_FALSE(login_state().active.has_value());
    EXPECT_EQ(login_state().generation, generation + 1);
}

TEST_F(DeviceLogin, StoreChangedSinceBeginEndsTheSignIn) {
    serve({grant_route(), token_route({json_answer(granted_session())})});
    begin_and_wait_interval();
    sign_in("hmn1_written-by-another-program");
    EXPECT_EQ(poll(), R"(error 409 "session_changed")");
    EXPECT_TRUE(sent_to("POST", "/v1/auth/device/token").empty());
    EXPECT_FALSE(login_state().active.has_value());
    EXPECT_EQ(stored_token(), "hmn1_written-by-another-program");
}

TEST_F(DeviceLogin, ExpiredChallengeStaysUntilSomethingReplacesIt) {
    serve({grant_route(), token_route({json_answer(granted_session())})});
    begin_and_wait_interval();
    clock_.advance(599s);  // exactly the lifetime: no longer live
    EXPECT_EQ(poll(), R"(error 400 "invalid_device_code")");
    EXPECT_EQ(outcome_text(run(open_login(*desktop_))), R"(error 400 "invalid_device_code")");
    EXPECT_TRUE(login_state().active.has_value());
    EXPECT_TRUE(sent_to("POST", "/v1/auth/device/token").empty());
}

TEST_F(DeviceLogin, CancelWithoutChallengeStillStartsANewGeneration) {
    const std::uint64_t generation = login_state().generation;
    EXPECT_EQ(outcome_text(run(cancel_login(*desktop_))), "answer null");
    EXPECT_EQ(login_state().generation, generation + 1);
}

TEST_F(DeviceLogin, FailedWakeLeavesThePollAnswerNull) {
    serve({grant_route(), token_route({json_answer(granted_session())}),
           route("POST", "/local/v1/wake", {failure_answer(503, "daemon_unavailable")})});
    begin_and_wait_interval();
    EXPECT_EQ(poll(), "answer null");
    EXPECT_EQ(stored_token(), std::string(kNewToken));
}

TEST_F(DeviceLogin, WithoutApiBaseNothingIsAsked) {
    desktop_->config.api_base.reset();
    serve({grant_route()});
    EXPECT_EQ(outcome_text(run(begin_login(*desktop_))), R"(error 400 "invalid_config")");
    desktop_->config.api_base = std::string(kApiBase);
    desktop_->config.session_dir.reset();
    EXPECT_EQ(outcome_text(run(begin_login(*desktop_))),
              R"(error 500 "private_session_unavailable")");
    EXPECT_TRUE(sent().empty());
}

// ---- a poll that ends without its failure or success step ------------------

// A blocking pool that keeps every task it is given without running it,
// until the test drops them all, as a pool that shuts down does.
class ParkingPool {
  public:
    struct Tasks {
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<std::move_only_function<void()>> parked;
    };

    ParkingPool(boost::asio::execution_context& context, std::shared_ptr<Tasks> tasks)
        : context_(&context), tasks_(std::move(tasks)) {}
    boost::asio::execution_context& query(boost::asio::execution::context_t) const noexcept {
        return *context_;
    }
    static constexpr boost::asio::execution::blocking_t::never_t query(
        boost::asio::execution::blocking_t) noexcept {
        return boost::asio::execution::blocking.never;
    }
    ParkingPool require(boost::asio::execution::blocking_t::never_t) const noexcept {
        return *this;
    }
    template <typename Function>
    void execute(Function&& function) const {
        std::lock_guard lock(tasks_->mutex);
        tasks_->parked.emplace_back(std::forward<Function>(function));
        tasks_->arrived.notify_all();
    }
    friend bool operator==(const ParkingPool& a, const ParkingPool& b) noexcept {
        return a.tasks_ == b.tasks_;
    }
    friend bool operator!=(const ParkingPool& a, const ParkingPool& b) noexcept {
        return !(a == b);
    }

  private:
    boost::asio::execution_context* context_;
    std::shared_ptr<Tasks> tasks_;
};

TEST_F(DeviceLogin, DroppedBlockingTaskFreesTheChallengeForTheNextPoll) {
    serve({grant_route(), token_route({json_answer(granted_session())}), wake_route()});
    begin_and_wait_interval();
    const std::uint64_t generation = login_state().generation;
    auto tasks = std::make_shared<ParkingPool::Tasks>();
    desktop_->services.blocking_pool = ParkingPool(io_, tasks);

    auto polling = start(poll_login(*desktop_));
    {
        std::unique_lock lock(tasks->mutex);
        ASSERT_TRUE(
            tasks->arrived.wait_for(lock, kLoginPatience, [&] { return !tasks->parked.empty(); }));
    }
    // The commit never runs: its task, and with it the waiting poll, is
    // dropped. Unwinding a dropped task is handed to the same pool again.
    for (;;) {
        std::vector<std::move_only_function<void()>> dropped;
        {
            std::lock_guard lock(tasks->mutex);
            dropped.swap(tasks->parked);
        }
        if (dropped.empty()) break;
        dropped.clear();
    }
    ASSERT_EQ(polling.wait_for(kLoginPatience), std::future_status::ready);
    EXPECT_THROW(polling.get(), std::future_error) << "the poll was abandoned, not answered";

    const LoginState state = login_state();
    ASSERT_TRUE(state.active.has_value()) << "the sign-in state is left alone";
    EXPECT_FALSE(state.active->in_flight);
    EXPECT_EQ(state.generation, generation);
    EXPECT_FALSE(session_file().has_value());

    desktop_->services.blocking_pool = pool_.get_executor();
    clock_.advance(1s);
    EXPECT_EQ(poll(), "answer null") << "not refused with 428";
    EXPECT_EQ(stored_token(), std::string(kNewToken));
}

TEST_F(DeviceLogin, AbandonedPollFreesTheChallengeForTheNextPoll) {
    serve({grant_route(), token_route({held_answer(json_answer(granted_session()), "token"),
                                       failure_answer(400, "authorization_pending")})});
    begin_and_wait_interval();
    const std::uint64_t generation = login_state().generation;
    {
        // The poll's task is dropped while it waits for the service, as when
        // the runtime that carries it shuts down.
        boost::asio::io_context doomed;
        boost::asio::co_spawn(doomed, poll_login(*desktop_), boost::asio::detached);
        std::thread driver([&doomed] { doomed.run(); });
        ASSERT_TRUE(wait_for_sent("POST", "/v1/auth/device/token"));
        doomed.stop();
        driver.join();
    }
    const LoginState state = login_state();
    ASSERT_TRUE(state.active.has_value());
    EXPECT_FALSE(state.active->in_flight);
    EXPECT_EQ(state.generation, generation);
    runtime_->release("token");

    clock_.advance(1s);
    EXPECT_EQ(poll(), R"(error 400 "authorization_pending")") << "not refused with 428";
    EXPECT_FALSE(session_file().has_value());
}

}  // namespace
}  // namespace orvek::testing
