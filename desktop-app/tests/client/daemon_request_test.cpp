// daemon_request and guarded_request: the checks made before anything is
// sent, the time limit of the whole exchange, many requests at once, and the
// session guard.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <future>
#include <thread>

#include "client/session_revision.hpp"
#include "client_test_support.hpp"
#include "ipc/session_store.hpp"
#include "model/date_time.hpp"

namespace orvek {
namespace {

using nlohmann::json;
using test::describe;
using test::request;
using test::scenario;
using namespace std::chrono_literals;

// Long enough that no machine is that slow, short enough to keep the tests quick.
constexpr auto kPatience = 20s;

// Runs daemon_request and guarded_request against a scripted runtime and compares each outcome in
// the short text form that describe makes. The fixtures get their state folder from
// FakeRuntimeTest, where a test starts the runtime and then builds a configuration naming the same
// folder. What the caller gets back is checked together with what the runtime saw, such as its
// count of connections, its list of requests or the sockets closed on it. The guarded tests add a
// separate session folder and need a session stored before a context is made, because the context
// takes its revision from that store.
class DaemonRequestChecks : public test::FakeRuntimeTest {};

TEST_F(DaemonRequestChecks, RefusedBeforeAnythingIsSent) {
    auto runtime = serve("{}");
    const RuntimeConfig configured = config();
    RuntimeConfig no_state = configured;
    no_state.state_dir.reset();
    RuntimeConfig no_base = configured;
    no_base.api_base.reset();
    // Left as default-constructed, so the first table row shows that a well-formed GET still ends
    // in daemon_unavailable when nothing is configured.
    RuntimeConfig nothing;

    struct Case {
        const RuntimeConfig* config;
        std::string method;
        std::string path;
        std::string_view expected;
    };
    // The rows also fix which check wins when several would fail. The missing state folder is
    // reported even with an empty method and the path "nowhere", so it comes first. A bad path
    // comes before a missing API base: without a base, "/v2/me" gives invalid_request while
    // "/v1/me" gives invalid_config.
    const Case cases[] = {
        {&nothing, "GET", "/v1/me", R"(error 503 "daemon_unavailable")"},
        {&no_state, "", "nowhere", R"(error 503 "daemon_unavailable")"},
        {&configured, "", "/v1/me", R"(error 400 "invalid_request")"},
        {&configured, "GE T", "/v1/me", R"(error 400 "invalid_request")"},
        {&no_base, "GET", "/v2/me", R"(error 400 "invalid_request")"},
        {&configured, "GET", "/v1", R"(error 400 "invalid_request")"},
        {&configured, "GET", "/V1/me", R"(error 400 "invalid_request")"},
        {&configured, "GET", "v1/me", R"(error 400 "invalid_request")"},
        {&configured, "GET", "/local/v2/info", R"(error 400 "invalid_request")"},
        {&configured, "GET", "/local/v1", R"(error 400 "invalid_request")"},
        {&no_base, "GET", "/v1/me", R"(error 400 "invalid_config")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(request(*c.config, c.method, c.path)), c.expected)
            << "'" << c.method << "' " << c.path;
    }
    // The error text alone could also come from a check made after connecting; the zero count
    // shows that the refused requests stopped before the socket.
    EXPECT_EQ(runtime->connections(), 0u);

    // The bare prefixes are paths of their own and go through.
    EXPECT_EQ(describe(request(configured, "GET", "/v1/")), R"(error 404 "not_found")");
    EXPECT_EQ(describe(request(configured, "GET", "/local/v1/")), R"(error 404 "not_found")");
    // A method outside the usual ones is sent as written.
    EXPECT_EQ(describe(request(configured, "PURGE", "/v1/x")), R"(error 404 "not_found")");
    // The list leaves out the identity requests, so its last entry is the PURGE itself, with the
    // method unchanged.
    EXPECT_EQ(runtime->requests_after_identity().back().method, "PURGE");
}

class TimeLimit : public test::FakeRuntimeTest {
  protected:
    // The product's limits, with the ordinary one cut down so that a runtime
    // that never answers is given up on quickly.
    RuntimeConfig shortened() const {
        auto quick = config();
        // Both limits are cut because POST /local/v1/sync takes its time from the sync limit and
        // other requests here from the ordinary one. With sync left at its default of 30 s, the
        // sync tests would wait that long for a silent runtime.
        quick.limits.ordinary = 150ms;
        quick.limits.sync = 150ms;
        return quick;
    }
};

// One silent runtime serves three exchanges. The GET ends in daemon_unavailable, while the POST
// and the DELETE end in request_unconfirmed, since the runtime may have acted on them before the
// time ran out.
TEST_F(TimeLimit, RuntimeThatNeverAnswersIsAbandonedAndSeesTheSocketClose) {
    auto runtime = serve(R"({"default": {"delivery": "no_answer"}})");
    EXPECT_EQ(describe(request(shortened(), "GET", "/v1/me")), R"(error 503 "daemon_unavailable")");
    // The hangup count is cumulative over the runtime's life, which is why the expected number
    // grows from 1 to 3 as the requests follow each other.
    EXPECT_TRUE(runtime->wait_for_hangups(1, kPatience));
    EXPECT_EQ(describe(request(shortened(), "POST", "/local/v1/sync")),
              R"(error 503 "request_unconfirmed")");
    EXPECT_TRUE(runtime->wait_for_hangups(2, kPatience));
    EXPECT_EQ(describe(request(shortened(), "DELETE", "/v1/friends/usr_1")),
              R"(error 503 "request_unconfirmed")");
    EXPECT_TRUE(runtime->wait_for_hangups(3, kPatience));
}

// The runtime stays silent on the identity request, so the POST itself is not sent, yet the
// outcome is request_unconfirmed. When the whole exchange runs out of time, the code follows from
// the method and not from how far the exchange got.
TEST_F(TimeLimit, SilentIdentityIsUnavailableWhateverTheMethod) {
    auto runtime = serve(R"({"identity": {"delivery": "no_answer"}})");
    EXPECT_EQ(describe(request(shortened(), "POST", "/local/v1/sync")),
              R"(error 503 "request_unconfirmed")");
    EXPECT_TRUE(runtime->wait_for_hangups(1, kPatience));
    EXPECT_TRUE(runtime->requests_after_identity().empty());
}

TEST_F(TimeLimit, CoversTheBusyWait) {
    // With no backlog and accepting paused, the filler's connection takes the room there is, and
    // the requests below find the runtime busy at connect.
    auto runtime = serve(R"({"backlog": 0, "paused": true})");
    test::BacklogFiller filler(runtime->socket_path());
    ASSERT_TRUE(filler.connected());
    auto config = shortened();
    // The busy window of 20 s, tried again at 15 ms steps, is far longer than the 150 ms limit.
    // Only the limit on the whole exchange can therefore end these requests quickly; if it did not
    // cover the wait, each would last the full window.
    config.limits.busy = BusyWait{kPatience, 15ms};
    EXPECT_EQ(describe(request(config, "GET", "/v1/me")), R"(error 503 "daemon_unavailable")");
    EXPECT_EQ(describe(request(config, "PUT", "/v1/me")), R"(error 503 "request_unconfirmed")");
}

// The 600 ms delay lies between the ordinary limit of 150 ms and the sync limit of 20 s. The POST
// waits long enough for the answer; a GET on the same path falls under the ordinary limit and
// gives up.
TEST_F(TimeLimit, LongLimitOnlyForItsRoute) {
    // The answer comes after the ordinary limit but well within the sync one.
    auto runtime = serve(R"({"routes": [
        {"path": "/local/v1/sync", "answer": {"delay_ms": 600, "json": {"synced": true}}}]})");
    auto config = shortened();
    config.limits.sync = kPatience;
    EXPECT_EQ(describe(request(config, "POST", "/local/v1/sync")), R"(answer {"synced":true})");
    EXPECT_EQ(describe(request(config, "GET", "/local/v1/sync")),
              R"(error 503 "daemon_unavailable")");
}

class ConcurrentRequests : public test::FakeRuntimeTest {};

TEST_F(ConcurrentRequests, EachRunsOnItsOwnConnectionOnAThreadPool) {
    auto runtime = serve(R"({"routes": [
        {"path": "/v1/held", "answer": {"hold": "go", "json": "late"}},
        {"path": "/v1/quick", "answer": {"json": "early"}}]})");
    const auto config = this->config();

    boost::asio::io_context io(4);
    constexpr int kEach = 6;
    // Sized before anything is spawned and not resized afterwards, so each completion handler
    // writes a slot of its own and the four threads need no lock.
    std::vector<std::optional<DaemonResult>> held(kEach), quick(kEach);
    for (int i = 0; i < kEach; ++i) {
        boost::asio::co_spawn(
            io,
            daemon_request(config, "GET", "/v1/held", std::nullopt, std::nullopt, false,
                           std::nullopt),
            [&held, i](std::exception_ptr, DaemonResult result) { held[i] = std::move(result); });
        boost::asio::co_spawn(
            io,
            daemon_request(config, "GET", "/v1/quick", std::nullopt, std::nullopt, false,
                           std::nullopt),
            [&quick, i](std::exception_ptr, DaemonResult result) { quick[i] = std::move(result); });
    }
    // The threads start after the requests are spawned, because run() returns at once on a context
    // that has no work.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&io] { io.run(); });
    // Every request reached the runtime (identity and request each) before
    // the held ones may answer.
    ASSERT_TRUE(runtime->wait_for_requests(4 * kEach, kPatience));
    runtime->release("go");
    // The joins must come before the slots are read: they guarantee that the handlers have
    // finished and that their writes are visible here.
    for (auto& thread : threads) thread.join();

    for (int i = 0; i < kEach; ++i) {
        ASSERT_TRUE(held[i] && quick[i]);
        EXPECT_EQ(describe(*held[i]), R"(answer "late")");
        EXPECT_EQ(describe(*quick[i]), R"(answer "early")");
    }
    // Twelve connections for 24 messages: each request shares one connection with its own identity
    // check and with nothing else.
    EXPECT_EQ(runtime->connections(), 2u * kEach);
}

class GuardedRequest : public test::FakeRuntimeTest {
  protected:
    // The folders are members of the base and of this class, so both exist before this body runs.
    // A test may later change config_, but must do so before making a context, which takes the
    // configuration as it is then.
    GuardedRequest() {
        config_ = config();
        config_.session_dir = std::make_shared<const std::filesystem::path>(sessions_.path());
    }

    // Stores a session that expires an hour from now, replacing what was stored for the same API
    // base. A failed ASSERT here leaves only this helper, not the test that called it.
    void store_session(std::string token) {
        const Session session{std::move(token), *checked_add_seconds(Instant::now(), 3600)};
        auto always = [] { return true; };
        auto written =
            write_human_session(sessions_.path(), *config_.api_base, session, std::nullopt, always);
        ASSERT_TRUE(written && *written);
    }

    // Takes the revision from the store but the token as a fixed text, so it describes a real
    // session only after store_session("hmn1_first"). If no revision can be read, "none" stands in
    // for it. No reading is attached, unlike in gate_context.
    SessionContext context() {
        auto revision = current_revision(config_);
        return SessionContext{revision.value_or("none"), "hmn1_first", config_};
    }

    // A context as the gate makes it: one read of the store, kept with it.
    SessionContext gate_context() {
        auto reading = read_stored_session(sessions_.path(), *config_.api_base);
        EXPECT_TRUE(reading);
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
        // recorded above and this return keeps the empty reading from being dereferenced.
        if (!reading) return context();
        // The revision and the token are taken out first, because the return statement moves the
        // reading away into the shared pointer.
        std::string revision = revision_of(*config_.api_base, reading->session());
        std::string token = reading->session().token;
        return SessionContext{std::move(revision), std::move(token), config_,
                              std::make_shared<const SessionReading>(std::move(*reading))};
    }

    test::TempFolder sessions_;
    RuntimeConfig config_;
};

TEST_F(GuardedRequest, NoStoredSessionSendsNothing) {
    auto runtime = serve("{}");
    const SessionContext context{"0000", "hmn1_first", config_};
    EXPECT_EQ(describe(test::run_blocking(
                  guarded_request(context, "GET", "/v1/me", std::nullopt, false, std::nullopt))),
              R"(error 401 "session_changed")");
    EXPECT_EQ(runtime->connections(), 0u);
}

TEST_F(GuardedRequest, CurrentSessionGoesThroughWithItsToken) {
    auto runtime = serve(R"({"routes": [
        {"path": "/v1/me", "answer": {"json": {"id": "usr_1"}}}]})");
    store_session("hmn1_first");
    EXPECT_EQ(describe(test::run_blocking(
                  guarded_request(context(), "GET", "/v1/me", std::nullopt, false, std::nullopt))),
              R"(answer {"id":"usr_1"})");
    const auto seen = runtime->requests_after_identity();
    ASSERT_EQ(seen.size(), 1u);
    // Index 4 is the place of Authorization in the fixed header order, after Host, Connection,
    // Accept and the API base.
    EXPECT_EQ(seen[0].headers[4],
              (fake::HeaderList::value_type{"Authorization", "Bearer hmn1_first"}));

    SessionContext stale = context();
    // Changes just the last character, to '1' if it was '0' and to '0' otherwise, so the revision
    // is certain to differ while the token still matches the store.
    stale.revision.back() = stale.revision.back() == '0' ? '1' : '0';
    EXPECT_EQ(describe(test::run_blocking(
                  guarded_request(stale, "GET", "/v1/me", std::nullopt, false, std::nullopt))),
              R"(error 401 "session_changed")");
    // Still the one connection of the first request: the stale context was refused before
    // connecting.
    EXPECT_EQ(runtime->connections(), 1u);
}

// Whether the context was made per request or by the gate with its kept
// reading, an answer that arrives after the session changed is dropped.
TEST_F(GuardedRequest, SessionReplacedWhileTheRuntimeAnswersDropsTheAnswer) {
    struct ContextKind {
        std::string_view what;
        std::function<SessionContext()> make;
    };
    const ContextKind kinds[] = {{"per request", [this] { return context(); }},
                                 {"gate reading", [this] { return gate_context(); }}};
    for (const auto& kind : kinds) {
        for (std::string_view answer :
             {R"({"hold": "go", "json": {"ok": true}})",
              R"({"hold": "go", "status": 404, "error_code": "not_found"})"}) {
            // Each of the four combinations gets a new state folder and runtime, so the request
            // count starts from zero and the wait for two below stays right.
            test::TempFolder state;
            config_.state_dir = state.path();
            auto runtime = test::start_fake(
                state.path(), scenario(std::string(R"({"routes": [{"path": "/v1/me", "answer": )") +
                                       std::string(answer) + "}]}"));
            store_session("hmn1_first");
            const auto ctx = kind.make();
            // The request blocks until the answer comes, so it runs on another thread while this
            // one replaces the session.
            auto outcome = std::async(std::launch::async, [&] {
                return test::run_blocking(
                    guarded_request(ctx, "GET", "/v1/me", std::nullopt, false, std::nullopt));
            });
            // Two messages, identity and request, mean that the check before sending has already
            // passed. The session must change after this point and before the release, or the test
            // would exercise the earlier check instead.
            ASSERT_TRUE(runtime->wait_for_requests(2, kPatience));
            store_session("hmn1_second");
            runtime->release("go");
            EXPECT_EQ(describe(outcome.get()), R"(error 401 "session_changed")")
                << kind.what << ": " << answer;
        }
    }
}

TEST_F(GuardedRequest, GateReadingSeesAChangeBeforeTheRequestAndSendsNothing) {
    auto runtime = serve(R"({"routes": [
        {"path": "/v1/me", "answer": {"json": {"id": "usr_1"}}}]})");
    struct Case {
        std::string_view what;
        std::function<void()> change;
    };
    // The second case stores an equal token again and still counts as a change, so comparing
    // tokens would not be enough to pass it.
    const Case cases[] = {
        {"another session stored", [this] { store_session("hmn1_second"); }},
        {"the same token stored again", [this] { store_session("hmn1_first"); }},
        {"signed out",
         [this] {
             ASSERT_TRUE(
                 sign_out_session(sessions_.path(), *config_.api_base, "hmn1_first").has_value());
         }},
    };
    for (const auto& c : cases) {
        store_session("hmn1_first");
        // The reading has to be taken between the first store and the change; taken later, it
        // would already match the new state.
        const auto ctx = gate_context();
        c.change();
        EXPECT_EQ(describe(test::run_blocking(
                      guarded_request(ctx, "GET", "/v1/me", std::nullopt, false, std::nullopt))),
                  R"(error 401 "session_changed")")
            << c.what;
    }
    EXPECT_EQ(runtime->connections(), 0u);

    // Left alone, the same reading serves any number of requests.
    store_session("hmn1_first");
    const auto ctx = gate_context();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(describe(test::run_blocking(
                      guarded_request(ctx, "GET", "/v1/me", std::nullopt, false, std::nullopt))),
                  R"(answer {"id":"usr_1"})");
    }
    // Both uses of the one context reached the runtime, each on a connection of its own.
    EXPECT_EQ(runtime->connections(), 2u);
}

}  // namespace
}  // namespace orvek
