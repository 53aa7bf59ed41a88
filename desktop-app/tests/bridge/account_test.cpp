// The account answer: checked and rebuilt from the service's "/v1/me".

#include "bridge/account.hpp"

#include "login_test_support.hpp"

namespace orvek::testing {
namespace {

constexpr std::string_view kPersonId = "usr_0123456789abcdef0123456789abcdef";

json service_answer() {
    return {{"actor", {{"type", "human"}, {"id", kPersonId}, {"scopes", {"all"}}}},
            {"user",
             {{"id", "u-1"},
              {"display_name", "  Ada Lovelace "},
              {"avatar_url", "https://avatars.quendral.example/a.png"},
              {"email", "ada@example.com"}}},
            {"settings", {{"theme", "dark"}}}};
}

std::string reshaped(const json& answer) {
    const auto result = reshape_account(answer);
    if (!result)
        return "error " + std::to_string(result.error().status) + " " + result.error().code;
    return result->dump();
}

TEST(AccountAnswer, KeepsOnlyWhatThePageUses) {
    EXPECT_EQ(reshaped(service_answer()),
              R"({"actor":{"id":"usr_0123456789abcdef0123456789abcdef","type":"human"},)"
              R"("user":{"avatar_url":"https://avatars.quendral.example/a.png",)"
              R"("display_name":"  Ada Lovelace ","id":"u-1"}})");

    json sparse = service_answer();
    sparse["user"] = {{"display_name", "Ada"}, {"avatar_url", 42}};
    EXPECT_EQ(reshaped(sparse),
              R"({"actor":{"id":"usr_0123456789abcdef0123456789abcdef","type":"human"},)"
              R"("user":{"avatar_url":42,"display_name":"Ada","id":null}})");
}

TEST(AccountAnswer, RefusesWhatDoesNotDescribeAPerson) {
    auto with = [](const json::json_pointer& where, json value) {
        json answer = service_answer();
        answer[where] = std::move(value);
        return answer;
    };
    auto without = [](const std::string& member, const std::string& inner = "") {
        json answer = service_answer();
        if (inner.empty()) {
            answer.erase(member);
        } else {
            answer[member].erase(inner);
        }
        return answer;
    };
    const std::vector<std::pair<std::string, json>> cases = {
        {"agent actor", with("/actor/type"_json_pointer, "agent")},
        {"Human with a capital", with("/actor/type"_json_pointer, "Human")},
        {"type not text", with("/actor/type"_json_pointer, true)},
        {"upper-case id", with("/actor/id"_json_pointer, "usr_0123456789ABCDEF0123456789ABCDEF")},
        {"short id", with("/actor/id"_json_pointer, "usr_0123")},
        {"agent id", with("/actor/id"_json_pointer, "agtc_0123456789abcdef0123456789abcdef")},
        {"id not text", with("/actor/id"_json_pointer, 7)},
        {"blank display name", with("/user/display_name"_json_pointer, " \t\u3000 ")},
        {"empty display name", with("/user/display_name"_json_pointer, "")},
        {"display name not text", with("/user/display_name"_json_pointer, nullptr)},
        {"no actor", without("actor")},
        {"no actor type", without("actor", "type")},
        {"no actor id", without("actor", "id")},
        {"no user", without("user")},
        {"no display name", without("user", "display_name")},
        {"user not an object", with("/user"_json_pointer, "Ada")},
        {"actor not an object", with("/actor"_json_pointer, json::array({"human"}))},
        {"not an object", json::array()},
        {"null", json(nullptr)},
    };
    for (const auto& [name, answer] : cases) {
        EXPECT_EQ(reshaped(answer), "error 502 invalid_response") << name;
    }
}

class AccountOperation : public LoginFixture {};

TEST_F(AccountOperation, ReadsMeThroughTheGateAndReshapes) {
    const std::string revision = sign_in();
    serve({route("GET", "/v1/me", {json_answer(service_answer())})});

    const OpResult answer = call(op("account", revision, {{"snapshot", true}}));
    ASSERT_TRUE(answer.has_value()) << outcome_text(answer);
    EXPECT_EQ((*answer)["user"]["display_name"], "  Ada Lovelace ");
    EXPECT_FALSE((*answer)["user"].contains("email"));
    EXPECT_FALSE(answer->contains("settings"));
    auto me = sent_to("GET", "/v1/me");
    ASSERT_EQ(me.size(), 1u);
    EXPECT_TRUE(is_local_read(me[0]));
    EXPECT_EQ(header_of(me[0], "authorization"), "Bearer hmn1_bridge-test-token");

    EXPECT_TRUE(call(op("account", revision)).has_value());
    me = sent_to("GET", "/v1/me");
    ASSERT_EQ(me.size(), 2u);
    EXPECT_FALSE(is_local_read(me[1]));
}

TEST_F(AccountOperation, FailuresPassOnAndNonPersonsAreRefused) {
    const std::string revision = sign_in();
    serve({route("GET", "/v1/me", {failure_answer(404, "cache_miss")})});
    EXPECT_EQ(outcome_text(call(op("account", revision, {{"snapshot", true}}))),
              R"(error 404 "cache_miss")");

    json agent = service_answer();
    agent["actor"]["type"] = "agent";
    serve({route("GET", "/v1/me", {json_answer(agent)})});
    EXPECT_EQ(outcome_text(call(op("account", revision))), R"(error 502 "invalid_response")");

    const std::size_t before = sent().size();
    EXPECT_EQ(outcome_text(call(op("account", "revision of another session"))),
              R"(error 401 "session_changed")");
    EXPECT_EQ(sent().size(), before);
}

}  // namespace
}  // namespace orvek::testing
