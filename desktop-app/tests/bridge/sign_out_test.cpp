// Sign-out against the fake runtime: the pending-sign-out slot, the
// revocation at the service, the store update, and what a finished sign-out
// clears.

#include "bridge/sign_out.hpp"

#include <sys/stat.h>

#include <fstream>

#include "login_test_support.hpp"
#include "version/program_version.hpp"

namespace orvek::testing {
namespace {

fake::Route revoke_route(std::vector<fake::Answer> answers) {
    return route("DELETE", "/v1/auth/session", std::move(answers));
}

class SignOut : public LoginFixture {
  protected:
    std::optional<std::string> pending() const { return *desktop_->pending_logout.lock(); }
    void set_pending(std::string revision) {
        *desktop_->pending_logout.lock() = std::move(revision);
    }
    void cache_unread(std::string revision, std::uint32_t count) {
        *desktop_->unread_cache.lock() = UnreadCache{std::move(revision), count};
    }
    bool unread_cached() const { return desktop_->unread_cache.lock()->has_value(); }
    std::string logout_of(std::optional<std::string> revision) {
        return outcome_text(call(op("logout", std::move(revision))));
    }
    json session_answer() {
        const OpResult answer = call(op("session", std::nullopt));
        EXPECT_TRUE(answer.has_value()) << outcome_text(answer);
        return answer.value_or(json());
    }
    // What begin_login needs while a stored session is refused by the service.
    static std::vector<fake::Route> challenge_routes(std::vector<fake::Route> others = {}) {
        others.push_back(route("GET", "/v1/me", {failure_answer(401, "unauthorized")}));
        others.push_back(
            route("POST", "/v1/auth/device",
                  {json_answer({{"device_code", "dc-1"},
                                {"user_code", "WDJB-MJHT"},
                                {"verification_uri", "https://quendral.example/activate"},
                                {"expires_in", 600},
                                {"interval", 5}})}));
        return others;
    }
    // A live challenge, as begin_login leaves it.
    void begin_challenge() { ASSERT_TRUE(run(begin_login(*desktop_)).has_value()); }
};

TEST_F(SignOut, UnconfirmedRevocationKeepsTheRevisionStoppedUntilRepeated) {
    const std::string revision = sign_in();
    serve(
        {revoke_route({failure_answer(500, "internal_error"), failure_answer(401, "unauthorized")}),
         route("POST", "/local/v1/sync", {json_answer(json::object())})});

    EXPECT_EQ(logout_of(revision), R"(error 500 "internal_error")");
    const auto revoke = sent_to("DELETE", "/v1/auth/session");
    ASSERT_EQ(revoke.size(), 1u);
    EXPECT_EQ(header_of(revoke[0], "authorization"), "Bearer hmn1_bridge-test-token");
    EXPECT_TRUE(session_file().has_value());
    EXPECT_EQ(session_answer(),
              json({{"revision", revision}, {"signing_out", true}, {"version", kProgramVersion}}));

    const std::size_t before = sent().size();
    EXPECT_EQ(outcome_text(call(op("sync", revision))), R"(error 409 "logout_unconfirmed")");
    EXPECT_EQ(sent().size(), before) << "nothing is sent for a revision being signed out";

    // The service no longer knows the session: it is removed here too.
    EXPECT_EQ(logout_of(revision), "answer null");
    EXPECT_FALSE(session_file().has_value());
    EXPECT_EQ(generation_counter(), 1u);
    EXPECT_FALSE(pending().has_value());
    EXPECT_EQ(session_answer(),
              json({{"revision", nullptr}, {"signing_out", false}, {"version", kProgramVersion}}));
}

TEST_F(SignOut, SuccessClearsChallengeBeginBeforeAndUnreadCache) {
    const std::string revision = sign_in();
    serve(challenge_routes({revoke_route({json_answer(json::object())})}));
    begin_challenge();
    cache_unread(revision, 7);

    EXPECT_EQ(logout_of(revision), "answer null");
    EXPECT_FALSE(session_file().has_value());
    EXPECT_FALSE(login_state().active.has_value());
    EXPECT_FALSE(unread_cached());
    EXPECT_FALSE(pending().has_value());
}

TEST_F(SignOut, ChallengeBegunWhileSigningOutSurvives) {
    const std::string revision = sign_in();
    cache_unread("another revision", 3);
    serve(challenge_routes({revoke_route({held_answer(json_answer(json::object()), "revoke")})}));
    auto signing_out = start(logout(*desktop_, revision));
    ASSERT_TRUE(wait_for_sent("DELETE", "/v1/auth/session"));

    begin_challenge();
    const std::uint64_t generation = login_state().generation;
    runtime_->release("revoke");
    EXPECT_EQ(outcome_text(finish(std::move(signing_out))), "answer null");

    ASSERT_TRUE(login_state().active.has_value());
    EXPECT_EQ(login_state().generation, generation);
    EXPECT_FALSE(unread_cached()) << "the cache goes whatever revision it was for";
}

TEST_F(SignOut, NobodySignedInStillFinishes) {
    serve(challenge_routes());
    begin_challenge();
    cache_unread("some revision", 2);
    EXPECT_EQ(logout_of("any revision"), "answer null");
    EXPECT_TRUE(sent_to("DELETE", "/v1/auth/session").empty());
    EXPECT_FALSE(pending().has_value());
    EXPECT_FALSE(login_state().active.has_value());
    EXPECT_FALSE(unread_cached());
}

TEST_F(SignOut, ExpiredSessionCountsAsNone) {
    const Session expired{"hmn1_expired", *checked_add_seconds(Instant::now(), -60)};
    {
        // The store refuses to write an unusable session, so the file is made by hand.
        std::ofstream out(session_file_path(config_dir_, kApiBase));
        out << session_file_bytes(expired);
    }
    ::chmod(session_file_path(config_dir_, kApiBase).c_str(), 0600);
    const auto bytes = session_file();
    ASSERT_TRUE(bytes.has_value());
    serve({revoke_route({json_answer(json::object())})});
    EXPECT_EQ(logout_of(revision_of(kApiBase, expired)), "answer null");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(session_file(), bytes);
}

TEST_F(SignOut, AnotherStoredSessionIsRefusedAndLeavesTheSlot) {
    sign_in();
    set_pending("earlier revision");
    serve({revoke_route({json_answer(json::object())})});
    EXPECT_EQ(logout_of("revision of an old page"), R"(error 401 "session_changed")");
    EXPECT_EQ(pending(), "earlier revision");
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(session_file().has_value());
}

TEST_F(SignOut, WithoutRevisionNothingHappens) {
    set_pending("earlier revision");
    EXPECT_EQ(logout_of(std::nullopt), R"(error 401 "session_changed")");
    EXPECT_EQ(pending(), "earlier revision");
}

TEST_F(SignOut, UnreadableStoreIsAnsweredWithTheSlotSet) {
    desktop_->config.session_dir.reset();
    EXPECT_EQ(logout_of("some revision"), R"(error 500 "private_session_unavailable")");
    EXPECT_EQ(pending(), "some revision");
    desktop_->config.api_base.reset();
    EXPECT_EQ(logout_of("other revision"), R"(error 400 "invalid_config")");
    EXPECT_EQ(pending(), "other revision");
}

TEST_F(SignOut, RuntimeFailuresAreAnsweredAndKeepTheSlot) {
    const std::string revision = sign_in();
    for (const auto& [status, code] : std::vector<std::pair<unsigned, std::string>>{
             {503, "daemon_unavailable"}, {503, "request_unconfirmed"}, {401, "token_revoked"}}) {
        serve({revoke_route({failure_answer(status, code)})});
        EXPECT_EQ(logout_of(revision), "error " + std::to_string(status) + " \"" + code + "\"");
        EXPECT_EQ(pending(), revision);
        EXPECT_TRUE(session_file().has_value());
    }
    serve({revoke_route({json_answer(json::object())})});
    EXPECT_EQ(logout_of(revision), "answer null");
    EXPECT_FALSE(pending().has_value());
}

TEST_F(SignOut, EarlierSignOutDoesNotClearALaterOnesSlot) {
    const std::string first = sign_in("hmn1_first-session");
    serve({revoke_route({held_answer(json_answer(json::object()), "revoke"),
                         failure_answer(503, "daemon_unavailable")})});
    auto earlier = start(logout(*desktop_, first));
    ASSERT_TRUE(wait_for_sent("DELETE", "/v1/auth/session"));

    // Another program signs in meanwhile; its sign-out is not confirmed.
    const std::string second = sign_in("hmn1_second-session");
    EXPECT_EQ(logout_of(second), R"(error 503 "daemon_unavailable")");
    EXPECT_EQ(pending(), second);

    runtime_->release("revoke");
    EXPECT_EQ(outcome_text(finish(std::move(earlier))), "answer null");
    EXPECT_EQ(pending(), second);
    EXPECT_EQ(session_answer()["signing_out"], true);
    // The store holds the second session, which the earlier sign-out left alone.
    auto stored = parse_session_file(session_file().value_or(""));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->token, "hmn1_second-session");
}

}  // namespace
}  // namespace orvek::testing
