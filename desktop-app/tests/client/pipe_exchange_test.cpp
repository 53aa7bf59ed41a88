// One exchange against the fake runtime over a real socket: what the runtime
// receives, the identity checks, the answer checks and the failure codes.

#include "client/pipe_exchange.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "client_test_support.hpp"

namespace orvek {
namespace {

using nlohmann::json;
using test::describe;
using test::request;
using test::scenario;
using namespace std::chrono_literals;

// Runs complete exchanges against a scripted runtime and checks both ends: the result the caller
// gets and the messages the runtime recorded. An exchange finds the socket in the state folder,
// connects, asks for the runtime's identity and sends the real request on the same connection only
// if the answer passes. The tests go through these steps in turn, and a failure at each one has
// its own code, which can also depend on the method and on whether an idempotency key was given. A
// test starts its runtime before the first request, and connection counts show whether a refusal
// came before or after connecting.
class PipeExchange : public test::FakeRuntimeTest {};

TEST_F(PipeExchange, GetWithTokenSendsExactlyTheseHeadersInOrder) {
    auto runtime = serve(R"({"routes": [{"method": "GET", "path": "/v1/me",
                                         "answer": {"json": {"id": "usr_1"}}}]})");
    const auto result = request(config(), "GET", "/v1/me", std::nullopt, "hmn1_secret");
    // An ASSERT, because the result is dereferenced next; the description puts the error code into
    // the failure message.
    ASSERT_TRUE(result) << describe(result);
    EXPECT_EQ(*result, (json{{"id", "usr_1"}}));

    const auto seen = runtime->requests();
    // One call makes two messages: the identity request first, then the request itself.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/local/v1/info");
    // The token is not in the identity request. It goes out only after the runtime has passed the
    // identity checks.
    EXPECT_EQ(seen[0].headers, (fake::HeaderList{{"Host", "localhost"}}));
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].target, "/v1/me");
    // The identity speaks only for the peer on this connection, so the request must not go out on
    // a new one.
    EXPECT_EQ(seen[1].connection, seen[0].connection);
    const fake::HeaderList expected = {
        {"Host", "localhost"},
        {"Connection", "close"},
        {"Accept", "application/json"},
        {"x-quendral-api-base", "https://api.quendral.example"},
        {"Authorization", "Bearer hmn1_secret"},
        {"x-quendral-expect-actor", "human"},
    };
    // The whole list is compared, so an extra header fails the test too. A GET without a body has
    // neither Content-Type nor Content-Length.
    EXPECT_EQ(seen[1].headers, expected);
    EXPECT_TRUE(seen[1].body.empty());
}

TEST_F(PipeExchange, PostCarriesItsBodyKeyAndSnapshotFlag) {
    auto runtime = serve(R"({"routes": [{"method": "POST", "path": "/v1/dm",
                                         "answer": {"status": 201, "json": [1, 2]}}]})");
    // The token is left out and the key and snapshot flag are set, so the expected list has no
    // Authorization and no expect-actor header, which go with a token.
    const auto result = request(config(), "POST", "/v1/dm", json{{"b", 2}, {"a", "x"}},
                                std::nullopt, "0123456789abcdef0123456789abcdef", true);
    ASSERT_TRUE(result) << describe(result);
    EXPECT_EQ(*result, json::array({1, 2}));
    const auto seen = runtime->requests_after_identity();
    ASSERT_EQ(seen.size(), 1u);
    // Members are sent sorted by name and without blanks, whatever order the caller used. That
    // gives the 15 bytes that Content-Length states below.
    EXPECT_EQ(seen[0].body, R"({"a":"x","b":2})");
    const fake::HeaderList expected = {
        {"Host", "localhost"},
        {"Connection", "close"},
        {"Accept", "application/json"},
        {"x-quendral-api-base", "https://api.quendral.example"},
        {"x-quendral-local-read", "snapshot"},
        {"idempotency-key", "0123456789abcdef0123456789abcdef"},
        {"Content-Type", "application/json"},
        {"Content-Length", "15"},
    };
    EXPECT_EQ(seen[0].headers, expected);
}

TEST_F(PipeExchange, StateFolderReplacedBetweenRequestsIsWalkedAgain) {
    test::TempFolder parent;
    // A folder below the temporary one, so the test can rename it and put something else under its
    // name.
    const auto state = parent.path() / "state";
    auto first = test::start_fake(state, scenario(R"({"routes": [
        {"path": "/v1/me", "answer": {"json": "first"}}]})"));
    // The same configuration serves all three requests. It holds a path, so what matters is what
    // the path names at the time of each request.
    const auto config = test::config_for(state);
    EXPECT_EQ(describe(request(config, "GET", "/v1/me")), R"(answer "first")");

    // The first runtime keeps serving in the moved folder; the same path
    // now names a new folder with a runtime of its own.
    std::filesystem::rename(state, parent.path() / "moved");
    auto second = test::start_fake(state, scenario(R"({"routes": [
        {"path": "/v1/me", "answer": {"json": "second"}}]})"));
    EXPECT_EQ(describe(request(config, "GET", "/v1/me")), R"(answer "second")");
    // The first runtime is still running, so a count that stays at one shows that nothing kept
    // from the first request led back to it.
    EXPECT_EQ(first->connections(), 1u);

    // A link in the folder's place is refused, even one to the folder the
    // previous request used.
    std::filesystem::rename(state, parent.path() / "second");
    std::filesystem::create_directory_symlink(parent.path() / "second", state);
    EXPECT_EQ(describe(request(config, "GET", "/v1/me")), R"(error 403 "untrusted_daemon_peer")");
    // The link leads to a runtime that would answer, so the unchanged count shows that the refusal
    // came before connecting.
    EXPECT_EQ(second->connections(), 1u);
}

TEST_F(PipeExchange, WrongPidIsAnUntrustedPeer) {
    // The runtime reports a pid one away from its real one. The rest of the identity is in order,
    // so the pid alone causes the refusal.
    auto runtime = serve(R"({"identity": {"pid_offset": 1}})");
    EXPECT_EQ(describe(request(config(), "GET", "/v1/me")), R"(error 403 "untrusted_daemon_peer")");
    EXPECT_TRUE(runtime->requests_after_identity().empty());
}

TEST_F(PipeExchange, UnsafeStateFolderIsRefusedBeforeAnyConnection) {
    auto runtime = serve("{}");
    // Mode 0750 lets the group read and enter the folder, and that is enough for a refusal
    // although the owner and the socket are unchanged.
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0750), 0);
    EXPECT_EQ(describe(request(config(), "GET", "/v1/me")), R"(error 403 "untrusted_daemon_peer")");

    // Connections are accepted in order: once a later request has been served,
    // an earlier connection would have been counted.
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0700), 0);
    // The scenario has no routes, so a 404 from the runtime means that the exchange went through
    // once the mode was back to 0700.
    EXPECT_EQ(describe(request(config(), "GET", "/v1/me")), R"(error 404 "not_found")");
    EXPECT_EQ(runtime->connections(), 1u);
}

// The folder is still owner-only here; the mode of the socket itself is checked as well, and
// before connecting.
TEST_F(PipeExchange, SocketOpenToOthersIsRefused) {
    auto runtime = serve(R"({"socket_mode": "0666"})");
    EXPECT_EQ(describe(request(config(), "GET", "/v1/me")), R"(error 403 "untrusted_daemon_peer")");
    EXPECT_EQ(runtime->connections(), 0u);
}

// The POST gets daemon_unavailable too, not request_unconfirmed: without a connection it is
// certain that the runtime did not act on it.
TEST_F(PipeExchange, NothingListeningOrNoFolderIsUnavailable) {
    EXPECT_EQ(describe(request(config(), "GET", "/v1/me")), R"(error 503 "daemon_unavailable")");
    EXPECT_EQ(describe(request(config(), "POST", "/local/v1/sync")),
              R"(error 503 "daemon_unavailable")");
    const auto missing = test::config_for(folder_.path() / "missing");
    EXPECT_EQ(describe(request(missing, "GET", "/v1/me")), R"(error 503 "daemon_unavailable")");
}

TEST_F(PipeExchange, IdentityAnswersThatEndTheExchange) {
    struct Case {
        std::string_view identity;
        std::string_view expected;
    };
    // The answer's status and protocol header are judged before its content, and unreadable
    // content gives invalid_response. Then come the checks on the identity's members. The protocol
    // header must occur once and be exactly "1", so a doubled header and "01" both fail.
    const Case cases[] = {
        {R"({"status": 404})", R"(error 502 "daemon_protocol_mismatch")"},
        {R"({"protocol_header": ["1", "1"]})", R"(error 502 "daemon_protocol_mismatch")"},
        {R"({"protocol_header": "01"})", R"(error 502 "daemon_protocol_mismatch")"},
        {R"({"protocol_header": false})", R"(error 502 "daemon_protocol_mismatch")"},
        {R"({"body": "{\"pid\": 1"})", R"(error 502 "invalid_response")"},
        {R"({"body": ""})", R"(error 502 "invalid_response")"},
        {R"({"delivery": "truncated_body"})", R"(error 502 "invalid_response")"},
        {R"({"omit": ["pid"]})", R"(error 403 "untrusted_daemon_peer")"},
        {R"({"protocol": 2})", R"(error 502 "daemon_protocol_mismatch")"},
        {R"({"instance": ""})", R"(error 502 "daemon_protocol_mismatch")"},
        {R"({"version": "0.1.36"})", R"(error 502 "daemon_update_required")"},
        {R"({"delivery": "close_before_answer"})", R"(error 503 "daemon_unavailable")"},
        // The runtime ends the connection after the identity answer: the
        // request cannot be sent, whatever its method.
        {R"({"delivery": "close_after_answer"})", R"(error 503 "daemon_unavailable")"},
    };
    for (const auto& c : cases) {
        // A new folder and runtime for each case, so the recorded requests belong to that case
        // alone.
        test::TempFolder folder;
        auto runtime = test::start_fake(folder.path(), scenario(std::string(R"({"identity": )") +
                                                                std::string(c.identity) + "}"));
        // A POST is used because it would end in request_unconfirmed if the connection broke after
        // it was sent; daemon_unavailable in the table therefore also says that it was not sent.
        EXPECT_EQ(describe(request(test::config_for(folder.path()), "POST", "/v1/dm")), c.expected)
            << c.identity;
        EXPECT_TRUE(runtime->requests_after_identity().empty()) << c.identity;
    }
}

// Version 0.1.39 is enough for other paths but not for exactly /local/v1/unread, which needs
// 0.1.40. With a query added, the path no longer matches and the old runtime answers.
TEST_F(PipeExchange, UnreadNeedsANewerRuntime) {
    auto runtime = serve(R"({"identity": {"version": "0.1.39"},
                             "routes": [{"path": "/local/v1/unread", "answer": {"json": {"count": 3}}}]})");
    EXPECT_EQ(describe(request(config(), "GET", "/local/v1/unread")),
              R"(error 503 "unread_runtime_unsupported")");
    EXPECT_EQ(describe(request(config(), "GET", "/local/v1/unread?scope=all")),
              R"(answer {"count":3})");
    // The scenario changes while the runtime keeps running, and the next request sees the new
    // version, since the identity is asked for again on each connection.
    runtime->set_scenario(scenario(R"({"identity": {"version": "0.1.40"},
        "routes": [{"path": "/local/v1/unread", "answer": {"json": {"count": 3}}}]})"));
    EXPECT_EQ(describe(request(config(), "GET", "/local/v1/unread")), R"(answer {"count":3})");
}

struct AnswerCase {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits and underscores.
    std::string_view name;
    std::string_view method;
    std::string_view answer;  // the scripted answer to the request
    // Whether a token is sent. The table expects the actor header to be checked on successful
    // answers to requests with a token.
    bool token;
    // Whether an idempotency key is sent. For a POST or PUT it turns an unusable answer into
    // request_unconfirmed.
    bool key;
    std::string_view expected;
};

// The fixture supplies the runtime and WithParamInterface supplies GetParam, so the body below
// runs once for each row, each time with a new state folder.
class AnswerChecks : public PipeExchange, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerChecks, MapsTheAnswer) {
    const auto& c = GetParam();
    // The route names no method, so the same scripted answer serves whichever method the row uses.
    auto runtime = serve(std::string(R"({"routes": [{"path": "/v1/thing", "answer": )") +
                         std::string(c.answer) + "}]}");
    const auto result = request(
        config(), std::string(c.method), "/v1/thing", std::nullopt,
        c.token ? std::optional<std::string>("hmn1_token") : std::nullopt,
        c.key ? std::optional<std::string>("0123456789abcdef0123456789abcdef") : std::nullopt);
    EXPECT_EQ(describe(result), c.expected);
}

// The protocol header is judged before the status, and a failure status before the actor. An
// unusable answer to a keyed POST or PUT gives request_unconfirmed, to a keyed GET
// daemon_unavailable, and without a key the exact reason. A connection broken after sending gives
// request_unconfirmed for POST, PUT and DELETE even without a key. A proper failure status is
// relayed with its code, or with request_failed if the code is malformed, doubled or missing.
const AnswerCase kAnswerCases[] = {
    {"json", "GET", R"({"json": {"ok": true}})", false, false, R"(answer {"ok":true})"},
    {"no_content", "DELETE", R"({"status": 204})", false, false, "answer null"},
    {"no_protocol_keyed_post", "POST", R"({"protocol_header": false})", false, true,
     R"(error 503 "request_unconfirmed")"},
    {"no_protocol_post", "POST", R"({"protocol_header": false})", false, false,
     R"(error 502 "daemon_protocol_mismatch")"},
    {"no_protocol_keyed_get", "GET", R"({"protocol_header": false})", false, true,
     R"(error 503 "daemon_unavailable")"},
    {"no_protocol_before_status", "GET", R"({"status": 404, "protocol_header": false})", false,
     false, R"(error 502 "daemon_protocol_mismatch")"},
    {"code_relayed", "GET", R"({"status": 404, "error_code": "not_found"})", false, false,
     R"(error 404 "not_found")"},
    {"code_upper_case", "GET", R"({"status": 404, "error_code": "Not_found"})", false, false,
     R"(error 404 "request_failed")"},
    {"code_empty", "GET", R"({"status": 404, "error_code": ""})", false, false, R"(error 404 "")"},
    {"code_doubled", "GET",
     R"({"status": 409, "headers": [["x-quendral-error-code", "a"], ["x-quendral-error-code", "a"]]})",
     false, false, R"(error 409 "request_failed")"},
    {"code_absent", "GET", R"({"status": 500})", false, false, R"(error 500 "request_failed")"},
    // A status is relayed only when it is one: three digits from 100 to 599.
    {"status_000", "GET", R"({"status": 0, "error_code": "x"})", false, false,
     R"(error 502 "invalid_response")"},
    {"status_001", "GET", R"({"status": 1})", false, false, R"(error 502 "invalid_response")"},
    {"status_099", "GET", R"({"status": 99})", false, false, R"(error 502 "invalid_response")"},
    {"status_600", "GET", R"({"status": 600})", false, false, R"(error 502 "invalid_response")"},
    {"status_999_keyed", "POST", R"({"status": 999})", false, true,
     R"(error 503 "request_unconfirmed")"},
    {"status_100", "GET", R"({"status": 100})", false, false, R"(error 100 "request_failed")"},
    {"status_599", "GET", R"({"status": 599, "error_code": "odd"})", false, false,
     R"(error 599 "odd")"},
    {"failure_ignores_actor", "GET", R"({"status": 401, "actor": false, "error_code": "expired"})",
     true, false, R"(error 401 "expired")"},
    {"actor_missing", "GET", R"({"actor": false, "json": 1})", true, false,
     R"(error 502 "actor_mismatch")"},
    {"actor_wrong_keyed", "POST", R"({"actor": "agent", "json": 1})", true, true,
     R"(error 503 "request_unconfirmed")"},
    {"actor_doubled", "GET", R"({"actor": ["human", "human"], "json": 1})", true, false,
     R"(error 502 "actor_mismatch")"},
    {"empty_body", "GET", R"({"body": ""})", false, false, R"(error 502 "invalid_response")"},
    {"trailing_white_space", "GET", R"({"body": "[1] \r\n\t"})", false, false, "answer [1]"},
    {"trailing_garbage", "GET", R"({"body": "[1] x"})", false, false,
     R"(error 502 "invalid_response")"},
    {"malformed_keyed", "PUT", R"({"body": "{"})", false, true,
     R"(error 503 "request_unconfirmed")"},
    {"truncated", "GET", R"({"delivery": "truncated_body", "json": [1, 2, 3]})", false, false,
     R"(error 502 "invalid_response")"},
    {"over_body_limit", "GET", R"({"json_string_bytes": 16777217})", false, false,
     R"(error 502 "invalid_response")"},
    {"over_body_limit_keyed", "POST", R"({"json_string_bytes": 16777217})", false, true,
     R"(error 503 "request_unconfirmed")"},
    {"broken_after_send_post", "POST", R"({"delivery": "close_before_answer"})", false, false,
     R"(error 503 "request_unconfirmed")"},
    {"broken_after_send_put", "PUT", R"({"delivery": "close_before_answer"})", false, false,
     R"(error 503 "request_unconfirmed")"},
    {"broken_after_send_delete", "DELETE", R"({"delivery": "close_before_answer"})", false, true,
     R"(error 503 "request_unconfirmed")"},
    {"broken_after_send_get", "GET", R"({"delivery": "close_before_answer"})", false, false,
     R"(error 503 "daemon_unavailable")"},
};

// Names each test after its row instead of its index, so a failure can be found in the table and
// rows can be added anywhere.
INSTANTIATE_TEST_SUITE_P(Answers, AnswerChecks, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the over_body_limit rows, which are one byte larger and are refused.
TEST_F(PipeExchange, BodyOfExactlyTheLimitIsAccepted) {
    auto runtime =
        serve(R"({"routes": [{"path": "/v1/big", "answer": {"json_string_bytes": 16777216}}]})");
    const auto result = request(config(), "GET", "/v1/big");
    ASSERT_TRUE(result) << describe(result);
    ASSERT_TRUE(result->is_string());
    // The limit counts the JSON text, including the two quotes around the string: 16777216 - 2 =
    // 16777214 characters. Reading by reference avoids copying them.
    EXPECT_EQ(result->get_ref<const std::string&>().size(), 16777214u);
}

// Tries a line feed in the API base, the token and the key in turn. Each ends in invalid_request,
// since a line feed sent as it is would start a new header line.
TEST_F(PipeExchange, LineFeedInAHeaderValueStopsTheRequestAfterIdentity) {
    auto runtime = serve("{}");
    auto bad_base = config();
    bad_base.api_base = "https://api.quendral.example\nx-injected: 1";
    EXPECT_EQ(describe(request(bad_base, "GET", "/v1/me")), R"(error 400 "invalid_request")");
    EXPECT_EQ(describe(request(config(), "GET", "/v1/me", std::nullopt, "hmn1_a\nb")),
              R"(error 400 "invalid_request")");
    EXPECT_EQ(describe(request(config(), "POST", "/v1/dm", json::object(), std::nullopt, "k\n")),
              R"(error 400 "invalid_request")");
    const auto seen = runtime->requests();
    // Three exchanges and three identity requests: the values are checked when the real request is
    // put together, after the identity has passed, and nothing more is sent.
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& one : seen) EXPECT_EQ(one.target, "/local/v1/info");
}

// The route holds two answers for three requests. Each request has its own connection, so the
// place in the sequence belongs to the route and carries over from one connection to the next.
TEST_F(PipeExchange, SequencesAnswerInTurnAndTheLastRepeats) {
    auto runtime =
        serve(R"({"routes": [{"method": "POST", "path": "/v1/auth/device/token", "answers": [
        {"status": 400, "error_code": "authorization_pending"},
        {"json": {"token": "hmn1_x"}}]}]})");
    EXPECT_EQ(describe(request(config(), "POST", "/v1/auth/device/token")),
              R"(error 400 "authorization_pending")");
    EXPECT_EQ(describe(request(config(), "POST", "/v1/auth/device/token")),
              R"(answer {"token":"hmn1_x"})");
    EXPECT_EQ(describe(request(config(), "POST", "/v1/auth/device/token")),
              R"(answer {"token":"hmn1_x"})");
    EXPECT_EQ(runtime->connections(), 3u);
}

TEST_F(PipeExchange, BusyRuntimeIsUnavailableOnceTheWaitIsOver) {
    auto runtime = serve(R"({"backlog": 0, "paused": true})");
    // Holds the one place in the runtime's queue for the whole test, so each attempt to connect
    // finds it busy.
    test::BacklogFiller filler(runtime->socket_path());
    ASSERT_TRUE(filler.connected());
    auto config = this->config();
    // Attempts at 5 ms steps for 50 ms. The window is far below the ordinary limit of 5 s, so it
    // is the window that ends the request.
    config.limits.busy = BusyWait{50ms, 5ms};
    EXPECT_EQ(describe(request(config, "GET", "/v1/me")), R"(error 503 "daemon_unavailable")");
}

TEST_F(PipeExchange, BusyRuntimeThatFreesUpIsReachedOnALaterAttempt) {
    auto runtime = serve(R"({"backlog": 0, "paused": true})");
    test::BacklogFiller filler(runtime->socket_path());
    ASSERT_TRUE(filler.connected());
    auto config = this->config();
    // A window far longer than the test needs, so the outcome never depends
    // on how fast the machine is.
    config.limits.busy = BusyWait{20s, 15ms};
    // Raised above the 20 s window, because the ordinary limit covers the busy wait as well and
    // would otherwise cut it short at 5 s.
    config.limits.ordinary = 30s;
    // The request below blocks this thread, so another one has to free the runtime. The 100 ms
    // pause leaves time for several attempts at 15 ms steps to fail first.
    std::thread freeing([&runtime] {
        std::this_thread::sleep_for(100ms);
        runtime->resume_accepting();
    });
    // A 404 can only come from the runtime itself, so a later attempt did connect and complete the
    // exchange.
    EXPECT_EQ(describe(request(config, "GET", "/v1/me")), R"(error 404 "not_found")");
    // The thread uses the runtime by reference and must end before the runtime is destroyed;
    // destroying a thread that was not joined would also end the program.
    freeing.join();
}

}  // namespace
}  // namespace orvek
