// The dispatcher against the fake runtime over the real socket: the session
// answer, the revision rule and the common gate, the request each operation
// sends, the checks that send nothing, and the unread cache.

#include <gtest/gtest.h>

#include "bridge_test_support.hpp"
#include "version/program_version.hpp"

namespace orvek::testing {
namespace {

const json kEmptyPage = {{"items", json::array()}, {"has_more", false}};

// Every operation from logout on, with a payload the reader accepts.
std::vector<json> signed_in_operations() {
    const json settings = {{"name", "n"},
                           {"introduction", "i"},
                           {"newMessages", "topic-policy"},
                           {"replyPolicy", "automatic"},
                           {"lazyLoading", false},
                           {"contextMessages", 5}};
    return {
        {{"op", "logout"}},
        {{"op", "sync"}},
        {{"op", "account"}},
        {{"op", "topics"}},
        {{"op", "dms"}},
        {{"op", "contacts"}},
        {{"op", "devices"}},
        {{"op", "unread"}},
        {{"op", "inbox"}},
        {{"op", "preparations"}, {"id", kConv}},
        {{"op", "history"}, {"kind", "topic"}, {"id", kTopic}},
        {{"op", "topic_discussion"}, {"id", kTopic}, {"view", "posts"}},
        {{"op", "publish_topic"},
         {"id", kTopic},
         {"text", "t"},
         {"visibility", "public"},
         {"key", kHex}},
        {{"op", "mentions"}, {"id", kTopic}, {"query", "a"}},
        {{"op", "send"}, {"kind", "dm"}, {"id", kConv}, {"text", "hi"}},
        {{"op", "start_dm"}, {"agent_id", kAgent}},
        {{"op", "read"}, {"id", kConv}, {"sequence", 1}},
        {{"op", "local_model"}},
        {{"op", "save_local_model"}, {"settings", {{"model", nullptr}, {"manual", nullptr}}}},
        {{"op", "check_local_model"}},
        {{"op", "list_local_models"},
         {"connection", {{"format", "openai"}, {"base_url", "https://x"}}}},
        {{"op", "settings"}},
        {{"op", "workspace_access"},
         {"id", kAgent},
         {"alias", "a"},
         {"expected_revision", "r"},
         {"mode", "m"}},
        {{"op", "save_settings"}, {"id", kAgent}, {"settings", settings}, {"expected", settings}},
        {{"op", "hide_agent"}, {"id", kAgent}},
        {{"op", "remove_agent"}, {"id", kAgent}},
    };
}

class Dispatcher : public BridgeFixture {
  protected:
    // One answer for every request.
    void serve_everything(json answer = kEmptyPage) {
        fake::Route all;
        all.answers = {json_answer(std::move(answer))};
        serve({all});
    }
};

TEST_F(Dispatcher, SessionAnswersTheRevisionWithoutAskingTheRuntime) {
    serve({});
    EXPECT_EQ(call(op("session", std::nullopt)).value(),
              (json{{"revision", nullptr}, {"signing_out", false}, {"version", kProgramVersion}}));

    const std::string revision = sign_in();
    const json expected = {
        {"revision", revision}, {"signing_out", false}, {"version", kProgramVersion}};
    EXPECT_EQ(call(op("session", std::nullopt)).value(), expected);
    EXPECT_EQ(call(json{{"op", "session"}, {"revision", std::string(64, '0')}, {"snapshot", true}})
                  .value(),
              expected);
    EXPECT_EQ(call(op("session", std::nullopt)).value().dump(),
              R"({"revision":")" + revision + R"(","signing_out":false,"version":")" +
                  std::string(kProgramVersion) + R"("})");

    *desktop_->pending_logout.lock() = std::string(64, 'f');
    EXPECT_EQ(call(op("session", std::nullopt)).value()["signing_out"], false);
    *desktop_->pending_logout.lock() = revision;
    EXPECT_EQ(call(op("session", std::nullopt)).value()["signing_out"], true);

    EXPECT_EQ(runtime_->connections(), 0U);
}

TEST_F(Dispatcher, ShellReadyIsNotTheDispatchersToAnswer) {
    EXPECT_EQ(call(json{{"op", "shell_ready"}, {"document", "1"}}).error(),
              error(400, "invalid_request"));
}

TEST_F(Dispatcher, OperationsFromLogoutOnNeedARevision) {
    serve_everything();
    sign_in();
    for (const json& request : signed_in_operations()) {
        EXPECT_EQ(call(request).error(), error(401, "session_changed")) << request.dump();
        json with_null = request;
        with_null["revision"] = nullptr;
        EXPECT_EQ(call(with_null).error(), error(401, "session_changed")) << with_null.dump();
    }
    EXPECT_EQ(runtime_->connections(), 0U);
}

TEST_F(Dispatcher, AStaleRevisionIsRefusedBeforeAnythingIsSent) {
    serve_everything();
    const std::string revision = sign_in();
    const std::string stale(64, '0');
    for (json request : signed_in_operations()) {
        if (request["op"] == "logout") continue;  // sign-out has its own gate
        request["revision"] = stale;
        EXPECT_EQ(call(request).error(), error(401, "session_changed")) << request.dump();
    }
    EXPECT_EQ(runtime_->connections(), 0U);

    // The gate comes before the checks of the fields: a stale revision wins.
    EXPECT_EQ(call(op("preparations", stale, {{"id", "bad"}})).error(),
              error(401, "session_changed"));
    EXPECT_EQ(call(op("preparations", revision, {{"id", "bad"}})).error(),
              error(400, "invalid_request"));
    EXPECT_EQ(runtime_->connections(), 0U);
}

TEST_F(Dispatcher, APendingSignOutStopsOnlyItsOwnRevision) {
    serve_everything();
    const std::string revision = sign_in();
    *desktop_->pending_logout.lock() = revision;
    EXPECT_EQ(call(op("sync", revision)).error(), error(409, "logout_unconfirmed"));
    // Also ahead of the stored-session test.
    EXPECT_EQ(call(op("dms", revision)).error(), error(409, "logout_unconfirmed"));
    EXPECT_EQ(runtime_->connections(), 0U);

    *desktop_->pending_logout.lock() = std::string(64, '1');
    EXPECT_TRUE(call(op("sync", revision)).has_value());
    EXPECT_EQ(call(op("sync", std::string(64, '1'))).error(), error(409, "logout_unconfirmed"));
}

TEST_F(Dispatcher, EachOperationSendsItsOwnRequest) {
    serve_everything();
    const std::string revision = sign_in();
    struct Case {
        json request;
        bool snapshot;
        std::string method;
        std::string target;
        bool local_read;
        std::string body;
    };
    const Case cases[] = {
        {{{"op", "sync"}}, true, "POST", "/local/v1/sync", false, ""},
        {{{"op", "topics"}}, true, "GET", "/v1/topics?limit=100&participating=true", true, ""},
        {{{"op", "topics"}}, false, "GET", "/v1/topics?limit=100&participating=true", false, ""},
        {{{"op", "topics"}, {"id", kTopic}}, true, "GET", "/v1/topics/" + kTopic, false, ""},
        {{{"op", "dms"}}, true, "GET", "/v1/dm?limit=100", true, ""},
        {{{"op", "contacts"}}, false, "GET", "/v1/friends?limit=100", false, ""},
        {{{"op", "devices"}}, true, "GET", "/v1/agent/connections?limit=100", true, ""},
        {{{"op", "unread"}}, false, "GET", "/local/v1/unread", true, ""},
        {{{"op", "inbox"}}, true, "GET", "/v1/me/inbox?limit=25", false, ""},
        {{{"op", "inbox"}, {"cursor", " a&b=\u00e9 "}},
         false,
         "GET",
         "/v1/me/inbox?limit=25&cursor=+a%26b%3D%C3%A9+",
         false,
         ""},
        {{{"op", "inbox"}, {"cursor", std::string(1024, 'c')}},
         false,
         "GET",
         "/v1/me/inbox?limit=25&cursor=" + std::string(1024, 'c'),
         false,
         ""},
        {{{"op", "preparations"}, {"id", kConv}},
         true,
         "GET",
         "/v1/conversations/" + kConv + "/reply-preparations",
         false,
         ""},
        {{{"op", "history"}, {"kind", "topic"}, {"id", kTopic}},
         false,
         "GET",
         "/v1/topics/" + kTopic + "/messages?latest=true&limit=50&include_presence=true",
         false,
         ""},
        {{{"op", "history"}, {"kind", "topic"}, {"id", kTopic}},
         true,
         "GET",
         "/v1/topics/" + kTopic + "/messages?latest=true&limit=50",
         true,
         ""},
        {{{"op", "history"}, {"kind", "dm"}, {"id", kConv}},
         false,
         "GET",
         "/v1/dm/" + kConv + "/messages?latest=true&limit=50",
         false,
         ""},
        {{{"op", "mentions"}, {"id", kTopic}, {"query", "a b"}},
         true,
         "GET",
         "/v1/topics/" + kTopic + "/mentions?q=a+b&limit=5",
         false,
         ""},
        {{{"op", "mentions"}, {"id", kTopic}, {"query", ""}},
         false,
         "GET",
         "/v1/topics/" + kTopic + "/mentions?q=&limit=5",
         false,
         ""},
        {{{"op", "mentions"}, {"id", kTopic}, {"query", std::string(80, 'q')}},
         false,
         "GET",
         "/v1/topics/" + kTopic + "/mentions?q=" + std::string(80, 'q') + "&limit=5",
         false,
         ""},
        {{{"op", "start_dm"}, {"agent_id", kAgent}},
         true,
         "PUT",
         "/v1/dm/agents/" + kAgent,
         false,
         ""},
        {{{"op", "read"}, {"id", kConv}, {"sequence", 9'223'372'036'854'775'807LL}},
         true,
         "PUT",
         "/v1/conversations/" + kConv + "/read",
         false,
         R"({"sequence":9223372036854775807})"},
    };
    std::size_t seen = 0;
    for (const auto& c : cases) {
        json request = c.request;
        request["revision"] = revision;
        request["snapshot"] = c.snapshot;
        const auto answer = call(request);
        EXPECT_EQ(answer.value(), kEmptyPage) << request.dump();
        const auto requests = sent();
        ASSERT_EQ(requests.size(), seen + 1) << request.dump();
        const auto& made = requests.back();
        seen = requests.size();
        EXPECT_EQ(made.method, c.method) << request.dump();
        EXPECT_EQ(made.target, c.target) << request.dump();
        EXPECT_EQ(is_local_read(made), c.local_read) << request.dump();
        EXPECT_EQ(made.body, c.body) << request.dump();
        EXPECT_TRUE(has_header(made, "authorization", "Bearer hmn1_bridge-test-token"));
        for (const auto& header : made.headers) {
            EXPECT_NE(header.first, "idempotency-key") << request.dump();
        }
    }
}

TEST_F(Dispatcher, AFailedCheckSendsNothing) {
    serve_everything();
    const std::string revision = sign_in();
    const json refused[] = {
        {{"op", "topics"}, {"id", kConv}},
        {{"op", "inbox"}, {"cursor", ""}},
        {{"op", "inbox"}, {"cursor", " \t "}},
        {{"op", "inbox"}, {"cursor", std::string(1025, 'c')}},
        {{"op", "inbox"}, {"cursor", "a\tb"}},
        {{"op", "preparations"}, {"id", kTopic}},
        {{"op", "history"}, {"kind", "dm"}, {"id", kTopic}},
        {{"op", "history"}, {"kind", "topic"}, {"id", kConv}},
        {{"op", "mentions"}, {"id", kTopic}, {"query", std::string(81, 'q')}},
        {{"op", "mentions"}, {"id", kTopic}, {"query", "a\nb"}},
        {{"op", "mentions"}, {"id", kConv}, {"query", "ok"}},
        {{"op", "start_dm"}, {"agent_id", "usr_" + kHex}},
        {{"op", "read"}, {"id", kConv}, {"sequence", 0}},
        {{"op", "read"}, {"id", kConv}, {"sequence", 9'223'372'036'854'775'808ULL}},
        {{"op", "read"}, {"id", kMsg}, {"sequence", 1}},
    };
    for (json request : refused) {
        request["revision"] = revision;
        EXPECT_EQ(call(request).error(), error(400, "invalid_request")) << request.dump();
    }
    EXPECT_EQ(runtime_->connections(), 0U);
}

TEST_F(Dispatcher, RuntimeFailuresPassUnchanged) {
    const std::string revision = sign_in();
    serve({route("POST", "/local/v1/sync", {failure_answer(429, "rate_limited")}),
           route("GET", "/v1/me/inbox", {failure_answer(500, "request_failed")})});
    EXPECT_EQ(call(op("sync", revision)).error(), error(429, "rate_limited"));
    EXPECT_EQ(call(op("inbox", revision)).error(), error(500, "request_failed"));
    // Answers that pass through are not reshaped.
    const json odd = {{"anything", {1, 2, 3}}, {"unread_count", "many"}};
    serve({route("*", "/v1/topics/" + kTopic, {json_answer(odd)})});
    EXPECT_EQ(call(op("topics", revision, {{"id", kTopic}})).value(), odd);
}

TEST_F(Dispatcher, ASessionThatChangesDuringTheRequestDropsTheAnswer) {
    const std::string revision = sign_in();
    serve({route("POST", "/local/v1/sync", {json_answer({{"ok", true}})})});
    runtime_->on_request([this](const fake::RecordedRequest& request) {
        if (request.target == "/local/v1/sync")
            store_session(config_dir_, usable_session("hmn1_other"));
    });
    EXPECT_EQ(call(op("sync", revision)).error(), error(401, "session_changed"));
    EXPECT_EQ(sent().size(), 1U);
}

class UnreadCacheRules : public Dispatcher {};

TEST_F(UnreadCacheRules, AnswersUpdateTheCacheOfTheirRevision) {
    const std::string revision = sign_in();
    const std::string other(64, 'b');
    struct Case {
        std::string what;
        fake::Answer answer;
        std::optional<UnreadCache> before;
        std::optional<UnreadCache> after;
    };
    const std::vector<Case> cases = {
        {"count above 32 bits is capped", json_answer({{"unread_count", 5'000'000'000ULL}}),
         std::nullopt, UnreadCache{revision, 4'294'967'295U}},
        {"plain count", json_answer({{"unread_count", 12}}), UnreadCache{other, 3},
         UnreadCache{revision, 12}},
        {"zero", json_answer({{"unread_count", 0}}), UnreadCache{revision, 3},
         UnreadCache{revision, 0}},
        {"flag true", json_answer({{"unread", true}}), std::nullopt, UnreadCache{revision, 1}},
        {"flag false", json_answer({{"unread", false}}), UnreadCache{revision, 9},
         UnreadCache{revision, 0}},
        {"fractional count falls back to the flag",
         json_answer({{"unread_count", 3.0}, {"unread", true}}), std::nullopt,
         UnreadCache{revision, 1}},
        {"negative count falls back to the flag",
         json_answer({{"unread_count", -1}, {"unread", false}}), UnreadCache{revision, 4},
         UnreadCache{revision, 0}},
        {"flag of another type", json_answer({{"unread", "yes"}}), UnreadCache{revision, 4},
         UnreadCache{revision, 4}},
        {"not an object", json_answer(json::array({1})), UnreadCache{other, 4},
         UnreadCache{other, 4}},
        {"404 of this revision", failure_answer(404, "not_found"), UnreadCache{revision, 4},
         std::nullopt},
        {"404 of another revision", failure_answer(404, "not_found"), UnreadCache{other, 4},
         UnreadCache{other, 4}},
        {"401", failure_answer(401, "unauthorized"), UnreadCache{revision, 4}, std::nullopt},
        {"403", failure_answer(403, "forbidden"), UnreadCache{revision, 4}, std::nullopt},
        {"410", failure_answer(410, "gone"), UnreadCache{revision, 4}, std::nullopt},
        {"503 revocation_unconfirmed", failure_answer(503, "revocation_unconfirmed"),
         UnreadCache{revision, 4}, std::nullopt},
        {"503 daemon_unavailable", failure_answer(503, "daemon_unavailable"),
         UnreadCache{revision, 4}, UnreadCache{revision, 4}},
        {"500", failure_answer(500, "request_failed"), UnreadCache{revision, 4},
         UnreadCache{revision, 4}},
    };
    for (const auto& c : cases) {
        serve({route("GET", "/local/v1/unread", {c.answer})});
        *desktop_->unread_cache.lock() = c.before;
        const auto answer = call(op("unread", revision));
        if (c.answer.status == 200) {
            EXPECT_EQ(answer.value(), *c.answer.json) << c.what;
        } else {
            EXPECT_EQ(answer.error(),
                      error(static_cast<std::uint16_t>(c.answer.status), *c.answer.error_code))
                << c.what;
        }
        EXPECT_EQ(*desktop_->unread_cache.lock(), c.after) << c.what;
    }
    EXPECT_EQ(cached_unread_count(*desktop_), 4U);
}

TEST_F(UnreadCacheRules, AnUnreachableRuntimeKeepsTheCache) {
    const std::string revision = sign_in();
    *desktop_->unread_cache.lock() = UnreadCache{revision, 8};
    // No runtime listens on the state folder.
    EXPECT_EQ(call(op("unread", revision)).error(), error(503, "daemon_unavailable"));
    EXPECT_EQ(*desktop_->unread_cache.lock(), (UnreadCache{revision, 8}));
    EXPECT_EQ(cached_unread_count(*desktop_), 8U);
}

}  // namespace
}  // namespace orvek::testing
