// Agent settings, hiding and removing agents against the fake runtime: the
// inspector with its fallback, the checks of both settings of an edit, and
// the agent id every one of them needs.

#include "bridge/agent_settings.hpp"

#include <gtest/gtest.h>

#include "bridge_test_support.hpp"

namespace orvek::testing {
namespace {

json agent_settings(json changes = json::object()) {
    json settings = {{"name", "Helper"},
                     {"introduction", "Answers questions about the build."},
                     {"newMessages", "direct-only"},
                     {"replyPolicy", "disabled"},
                     {"lazyLoading", true},
                     {"contextMessages", 50}};
    settings.update(changes);
    return settings;
}

class AgentSettingsOps : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        revision_ = sign_in();
    }
    json request(std::string_view name, json members = json::object()) const {
        json made = op(name, revision_, std::move(members));
        made["snapshot"] = true;
        return made;
    }
    std::string revision_;
};

TEST_F(AgentSettingsOps, SettingsFallsBackOnlyOnExactlyNotFound) {
    const json inspector = {{"agents", json::array({{{"id", kAgent}}})}, {"inspector", true}};
    const json plain = {{"agents", json::array()}};
    struct Case {
        std::string what;
        fake::Answer first;
        fake::Answer second;
        OpResult expected;
        std::size_t requests;
    };
    const std::vector<Case> cases = {
        {"inspector answers", json_answer(inspector), json_answer(plain), inspector, 1},
        {"no inspector: the list", failure_answer(404, "not_found"), json_answer(plain), plain, 2},
        {"no inspector, the list fails", failure_answer(404, "not_found"),
         failure_answer(404, "not_found"), std::unexpected(error(404, "not_found")), 2},
        {"no inspector, the list refused", failure_answer(404, "not_found"),
         failure_answer(500, "request_failed"), std::unexpected(error(500, "request_failed")), 2},
        {"404 of another code", failure_answer(404, "agent_not_found"), json_answer(plain),
         std::unexpected(error(404, "agent_not_found")), 1},
        {"403 not_found", failure_answer(403, "not_found"), json_answer(plain),
         std::unexpected(error(403, "not_found")), 1},
        {"500", failure_answer(500, "request_failed"), json_answer(plain),
         std::unexpected(error(500, "request_failed")), 1},
    };
    for (const auto& c : cases) {
        serve({route("GET", "/local/v1/agents/inspector", {c.first}),
               route("GET", "/local/v1/agents", {c.second})});
        const std::size_t before = sent().size();
        EXPECT_EQ(call(request("settings")), c.expected) << c.what;
        const auto requests = sent();
        ASSERT_EQ(requests.size(), before + c.requests) << c.what;
        EXPECT_EQ(requests[before].target, "/local/v1/agents/inspector") << c.what;
        if (c.requests == 2) {
            EXPECT_EQ(requests[before + 1].target, "/local/v1/agents") << c.what;
        }
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_FALSE(is_local_read(requests[i])) << c.what;
        }
    }
}

TEST_F(AgentSettingsOps, SaveSettingsSendsTheEditWithTheSettingsItStartedFrom) {
    const json answer = {{"saved", true}, {"anything", {1, 2}}};
    serve({route("PUT", "/local/v1/agents/" + kAgent, {json_answer(answer)})});
    const json started_from =
        agent_settings({{"name", " Old name "}, {"introduction", ""}, {"contextMessages", 0}});
    EXPECT_EQ(
        call(request("save_settings",
                     {{"id", kAgent}, {"settings", agent_settings()}, {"expected", started_from}}))
            .value(),
        answer);
    ASSERT_EQ(sent().size(), 1U);
    const auto requests = sent();
    const auto& made = requests[0];
    EXPECT_EQ(made.method, "PUT");
    EXPECT_EQ(made.target, "/local/v1/agents/" + kAgent);
    EXPECT_FALSE(is_local_read(made));
    EXPECT_EQ(made.body,
              R"({"contextMessages":50,)"
              R"("expected":{"contextMessages":0,"introduction":"","lazyLoading":true,)"
              R"("name":" Old name ","newMessages":"direct-only","replyPolicy":"disabled"},)"
              R"("introduction":"Answers questions about the build.","lazyLoading":true,)"
              R"("name":"Helper","newMessages":"direct-only","replyPolicy":"disabled"})");
}

TEST_F(AgentSettingsOps, SettingsThatMayNotBeSentAreRefusedOnEitherSide) {
    serve({route("PUT", "/local/v1/agents/" + kAgent, {json_answer({{"saved", true}})})});
    struct Case {
        std::string what;
        json changes;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"name of 80 bytes", {{"name", std::string(80, 'n')}}, true},
        {"name of 80 bytes with blanks", {{"name", " " + std::string(78, 'n') + " "}}, true},
        {"empty introduction", {{"introduction", ""}}, true},
        {"introduction of 500 characters", {{"introduction", std::string(500, 'i')}}, true},
        {"introduction of 500 non-Latin letters",
         {{"introduction",
           [] {
               std::string text;
               for (int i = 0; i < 500; ++i) text += "\u5b57";
               return text;
           }()}},
         true},
        {"introduction with digits and one letter", {{"introduction", "42 x"}}, true},

        {"name of 81 bytes", {{"name", std::string(81, 'n')}}, false},
        {"name of blanks", {{"name", " \t "}}, false},
        {"empty name", {{"name", ""}}, false},
        {"name with a line feed", {{"name", "a\nb"}}, false},
        {"name with U+0085", {{"name", "a\u0085b"}}, false},
        {"introduction of 501 characters", {{"introduction", std::string(501, 'i')}}, false},
        {"introduction of digits only", {{"introduction", "12345"}}, false},
        {"introduction of blanks only", {{"introduction", "   "}}, false},
        {"introduction on two lines", {{"introduction", "one\ntwo"}}, false},
        {"introduction with U+009F", {{"introduction", "a\u009f"}}, false},
        {"51 context messages", {{"contextMessages", 51}}, false},
    };
    std::size_t seen = 0;
    for (const auto& c : cases) {
        for (const bool in_expected : {false, true}) {
            json members = {
                {"id", kAgent},
                {"settings", in_expected ? agent_settings() : agent_settings(c.changes)},
                {"expected", in_expected ? agent_settings(c.changes) : agent_settings()}};
            const auto answer = call(request("save_settings", members));
            const std::string where = c.what + (in_expected ? " in expected" : " in settings");
            if (c.accepted) {
                EXPECT_TRUE(answer.has_value()) << where;
                ++seen;
            } else {
                EXPECT_EQ(answer.error(), error(400, "invalid_request")) << where;
            }
            EXPECT_EQ(sent().size(), seen) << where;
        }
    }
}

TEST_F(AgentSettingsOps, HideAndRemoveNeedAnAgentId) {
    serve({route("POST", "/local/v1/agents/" + kAgent + "/hide", {json_answer({{"hidden", true}})}),
           route("DELETE", "/local/v1/agents/" + kAgent, {json_answer({{"removed", true}})})});
    EXPECT_EQ(call(request("hide_agent", {{"id", kAgent}})).value(), (json{{"hidden", true}}));
    EXPECT_EQ(call(request("remove_agent", {{"id", kAgent}})).value(), (json{{"removed", true}}));
    ASSERT_EQ(sent().size(), 2U);
    EXPECT_EQ(sent()[0].method, "POST");
    EXPECT_EQ(sent()[0].target, "/local/v1/agents/" + kAgent + "/hide");
    EXPECT_EQ(sent()[0].body, "");
    EXPECT_EQ(sent()[1].method, "DELETE");
    EXPECT_EQ(sent()[1].target, "/local/v1/agents/" + kAgent);

    for (const std::string& id :
         {"usr_" + kHex, "agtc_" + kHex.substr(1), std::string("agtc_../x")}) {
        EXPECT_EQ(call(request("hide_agent", {{"id", id}})).error(), error(400, "invalid_request"));
        EXPECT_EQ(call(request("remove_agent", {{"id", id}})).error(),
                  error(400, "invalid_request"));
        EXPECT_EQ(call(request("save_settings", {{"id", id},
                                                 {"settings", agent_settings()},
                                                 {"expected", agent_settings()}}))
                      .error(),
                  error(400, "invalid_request"));
    }
    EXPECT_EQ(sent().size(), 2U);

    serve({route("*", "/local/v1/agents/" + kAgent, {failure_answer(404, "agent_not_found")})});
    EXPECT_EQ(call(request("remove_agent", {{"id", kAgent}})).error(),
              error(404, "agent_not_found"));
}

}  // namespace
}  // namespace orvek::testing
