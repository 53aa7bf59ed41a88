// The demo scenario that `make run` serves with the fake runtime: it must
// load, a device sign-in must go through it, and every read the page makes
// after signing in must answer, so the demo cannot quietly break when the
// bridge's answer checks change.

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "bridge/grant_check.hpp"
#include "login_test_support.hpp"

namespace orvek::testing {
namespace {

fs::path demo_scenario_path() {
    const char* dir = std::getenv("ORVEK_SOURCE_DIR");
    const fs::path source = dir != nullptr ? fs::path(dir) : fs::current_path();
    return source / "tests" / "fake-runtime" / "demo-scenario.json";
}

// The scenario as the fake runtime program reads it.
std::expected<fake::Scenario, std::string> read_demo_scenario() {
    std::ifstream file(demo_scenario_path(), std::ios::binary);
    if (!file) return std::unexpected("cannot read " + demo_scenario_path().string());
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    auto value = parse_json_text(text);
    if (!value) return std::unexpected(std::move(value.error()));
    return fake::read_scenario(*value);
}

class DemoScenario : public LoginFixture {
  protected:
    void SetUp() override {
        LoginFixture::SetUp();
        auto scenario = read_demo_scenario();
        ASSERT_TRUE(scenario.has_value()) << scenario.error();
        auto runtime = fake::FakeRuntime::create(state_dir_, std::move(*scenario));
        ASSERT_TRUE(runtime.has_value()) << runtime.error();
        runtime_ = std::move(*runtime);
        runtime_->start();
    }

    // Signs in the way the page does: a code, then polls at the interval
    // the grant names until the session is granted. Answers the revision.
    std::string sign_in_through_the_demo() {
        const OpResult begun = call(op("begin_login", std::nullopt));
        EXPECT_TRUE(begun.has_value()) << outcome_text(begun);
        if (!begun) return {};
        EXPECT_TRUE(is_user_code((*begun)["code"].get<std::string>())) << begun->dump();
        const std::chrono::seconds interval((*begun)["interval"].get<std::uint64_t>());
        for (int attempt = 0; attempt < 5; ++attempt) {
            clock_.advance(interval);
            const OpResult polled = call(op("poll_login", std::nullopt));
            if (polled) break;
            EXPECT_EQ(polled.error(), error(400, "authorization_pending"));
        }
        const OpResult session = call(op("session", std::nullopt));
        EXPECT_TRUE(session.has_value()) << outcome_text(session);
        if (!session || !(*session)["revision"].is_string()) return {};
        return (*session)["revision"].get<std::string>();
    }
};

TEST_F(DemoScenario, SignsInAndEveryReadOfThePageAnswers) {
    // The demo starts signed out.
    const OpResult before = call(op("session", std::nullopt));
    ASSERT_TRUE(before.has_value()) << outcome_text(before);
    EXPECT_TRUE((*before)["revision"].is_null());

    const std::string revision = sign_in_through_the_demo();
    ASSERT_FALSE(revision.empty());
    EXPECT_EQ(sent_to("POST", "/local/v1/wake").size(), 1u);

    const OpResult account = call(op("account", revision));
    ASSERT_TRUE(account.has_value()) << outcome_text(account);
    EXPECT_EQ((*account)["actor"]["type"], "human");
    EXPECT_FALSE((*account)["user"]["display_name"].get<std::string>().empty());

    const OpResult topics = call(op("topics", revision));
    ASSERT_TRUE(topics.has_value()) << outcome_text(topics);
    ASSERT_FALSE((*topics)["items"].empty());
    const std::string topic_id = (*topics)["items"][0]["id"].get<std::string>();

    // The other reads of a refresh, each with and without a snapshot where
    // the page asks for both, and the first topic opened.
    const std::vector<json> reads = {
        op("sync", revision),
        op("dms", revision),
        op("contacts", revision),
        op("devices", revision),
        op("unread", revision),
        op("unread", revision, {{"snapshot", true}}),
        op("inbox", revision),
        op("local_model", revision),
        op("settings", revision),
        op("topics", revision, {{"id", topic_id}}),
        op("history", revision, {{"kind", "topic"}, {"id", topic_id}}),
    };
    for (const json& read : reads) {
        const OpResult answer = call(read);
        EXPECT_TRUE(answer.has_value()) << read.dump() << ": " << outcome_text(answer);
    }
    const std::optional<UnreadCache> cached = *desktop_->unread_cache.lock();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->revision, revision);

    // Signing out ends the session at the service and in the store.
    const OpResult signed_out = call(op("logout", revision));
    ASSERT_TRUE(signed_out.has_value()) << outcome_text(signed_out);
    EXPECT_FALSE(session_file().has_value());
}

}  // namespace
}  // namespace orvek::testing
