// The demo scenario that `make run` serves with the fake runtime: it must
// load, a device sign-in must go through it, and every read the page makes
// after signing in must answer, so the demo cannot quietly break when the
// bridge's answer checks change. In living mode, as `make run` serves it,
// every write the page makes must be answered as the service would, and
// the reads after it must show it.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <tuple>
#include <vector>

#include "bridge/grant_check.hpp"
#include "fake-runtime/living_demo.hpp"
#include "login_test_support.hpp"

namespace orvek::testing {
namespace {

// Without ORVEK_SOURCE_DIR the path is built on the current folder, so the tests then have to be
// started from the folder that holds tests/fake-runtime.
fs::path demo_scenario_path() {
    const char* dir = std::getenv("ORVEK_SOURCE_DIR");
    const fs::path source = dir != nullptr ? fs::path(dir) : fs::current_path();
    return source / "tests" / "fake-runtime" / "demo-scenario.json";
}

// The scenario as the fake runtime program reads it.
std::expected<fake::Scenario, std::string> read_demo_scenario() {
    // Failures come back as text instead of failing the test here, so the fixture, DemoAt and the
    // preparation test can each report them in their own way. An unreadable file is told apart
    // from bad JSON by the path in its message.
    std::ifstream file(demo_scenario_path(), std::ios::binary);
    if (!file) return std::unexpected("cannot read " + demo_scenario_path().string());
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    auto value = parse_json_text(text);
    if (!value) return std::unexpected(std::move(value.error()));
    return fake::read_scenario(*value);
}

// Puts the scenario file behind the real socket for the bridge to talk to. The runtime is created
// here and not through serve(), because serve() builds a scenario from routes alone and would drop
// the living flag and whatever else the file sets.
class DemoScenario : public LoginFixture {
  protected:
    void SetUp() override {
        // The base has to run first: it makes the state folder that the runtime is created in
        // below.
        LoginFixture::SetUp();
        auto scenario = read_demo_scenario();
        ASSERT_TRUE(scenario.has_value()) << scenario.error();
        // Set before the scenario is moved into the runtime. The virtual call reaches the derived
        // fixture's answer because SetUp runs on the finished object; from a constructor it would
        // give false for every fixture.
        scenario->living = living();
        auto runtime = fake::FakeRuntime::create(state_dir_, std::move(*scenario));
        ASSERT_TRUE(runtime.has_value()) << runtime.error();
        runtime_ = std::move(*runtime);
        runtime_->start();
    }

    // False keeps to the scenario as a script, which is enough for a test that only signs in,
    // reads and signs out. LivingDemo turns it on for tests that write.
    virtual bool living() const { return false; }

    // Signs in the way the page does: a code, then polls at the interval
    // the grant names until the session is granted. Answers the revision.
    std::string sign_in_through_the_demo() {
        // No revision is passed in the login operations, since there is no session yet that one
        // could name.
        const OpResult begun = call(op("begin_login", std::nullopt));
        EXPECT_TRUE(begun.has_value()) << outcome_text(begun);
        if (!begun) return {};
        EXPECT_TRUE(is_user_code((*begun)["code"].get<std::string>())) << begun->dump();
        const std::chrono::seconds interval((*begun)["interval"].get<std::uint64_t>());
        // Five polls at most, so a grant that stays pending ends the loop instead of hanging the
        // test. The fixture's clock is moved by a full interval before each poll, the first one
        // included, so no real time is spent waiting.
        for (int attempt = 0; attempt < 5; ++attempt) {
            clock_.advance(interval);
            const OpResult polled = call(op("poll_login", std::nullopt));
            // The first success ends the polling. A refusal has to be "authorization_pending";
            // another error is recorded as a failure and the loop goes on to its limit.
            if (polled) break;
            EXPECT_EQ(polled.error(), error(400, "authorization_pending"));
        }
        // The revision comes from a separate session read, not from the last poll, so this also
        // shows that the granted session was stored. If the polls ran out, the revision is null
        // and the empty string returned here trips the callers' check for an empty revision.
        const OpResult session = call(op("session", std::nullopt));
        EXPECT_TRUE(session.has_value()) << outcome_text(session);
        if (!session || !(*session)["revision"].is_string()) return {};
        return (*session)["revision"].get<std::string>();
    }
};

TEST_F(DemoScenario, SignsInAndEveryReadOfThePageAnswers) {
    // The demo starts signed out.
    const OpResult before = call(op("session", std::nullopt));
    // A signed-out session read is a success with a null revision, not an error, which is why the
    // answer has to exist before its member is looked at.
    ASSERT_TRUE(before.has_value()) << outcome_text(before);
    EXPECT_TRUE((*before)["revision"].is_null());

    const std::string revision = sign_in_through_the_demo();
    ASSERT_FALSE(revision.empty());
    // The whole sign-in, with all its polls, may wake the runtime exactly once.
    EXPECT_EQ(sent_to("POST", "/local/v1/wake").size(), 1u);

    const OpResult account = call(op("account", revision));
    ASSERT_TRUE(account.has_value()) << outcome_text(account);
    EXPECT_EQ((*account)["actor"]["type"], "human");
    EXPECT_FALSE((*account)["user"]["display_name"].get<std::string>().empty());

    const OpResult topics = call(op("topics", revision));
    ASSERT_TRUE(topics.has_value()) << outcome_text(topics);
    ASSERT_FALSE((*topics)["items"].empty());
    // The id is taken from the list the demo just answered, so the topic and history reads below
    // follow whatever topic the scenario puts first.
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
    // Each read is checked without stopping at the first failure, and its request is printed, so
    // one run names every operation whose answer the bridge no longer accepts.
    for (const json& read : reads) {
        const OpResult answer = call(read);
        EXPECT_TRUE(answer.has_value()) << read.dump() << ": " << outcome_text(answer);
    }
    // The cache is copied in one statement, so what lock() returns is gone before the checks run.
    // The unread reads above have to come first, as they are what fills it, and the entry has to
    // carry this session's revision.
    const std::optional<UnreadCache> cached = *desktop_->unread_cache.lock();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->revision, revision);

    // Signing out ends the session at the service and in the store.
    const OpResult signed_out = call(op("logout", revision));
    ASSERT_TRUE(signed_out.has_value()) << outcome_text(signed_out);
    EXPECT_FALSE(session_file().has_value());
}

// Rooms, people and agents of the demo scenario the living tests write to.
const std::string kReleaseTopic = "topic_2b5e8f1a4c7d0b3e6f9a2c5d8e1b4f7a";
const std::string kAtlasRoom = "conv_5a8d1b4e7c0f3a6d9b2e5c8f1a4d7b0e";
const std::string kJonasRoom = "conv_8f1a4c7e0b3d6f9c2a5e8b1d4f7c0a3e";
const std::string kJonas = "usr_8a2d4e6f0b1c3d5e7f9a0b2c4d6e8f10";
const std::string kAtlas = "agtc_1e4b7c0d3f6a9b2c5e8d1f4a7b0c3e6d";
const std::string kEcho = "agtc_7d0a3c6f9e2b5d8a1f4c7e0b3d6a9f2c";
const std::string kScout = "agtc_3f6a9c2e5b8d1f4a7c0e3b6d9f2a5c8e";
const std::string kLedger = "agtc_5b8e1d4a7c0f3b6e9d2a5c8f1b4e7d0a";
const std::string kReleaseConversation = "conv_7e0b3d6f9a2c5e8b1d4f7a0c3e6b9d2f";
// The release topic's message Atlas prepares a reply to.
const std::string kAtlasPrepares = "msg_00000000000000000000000000000106";
// An inbox request of the release topic, asking the person to reply.
const std::string kRequest = "msg_00000000000000000000000000000103";

// Gives 31 letters and one digit, the 32 characters of a key: demo_key(3) ends in "a3". Only ten
// different keys exist, since demo_key(11) equals demo_key(1), so a test that needs distinct keys
// has to stay within ten consecutive numbers.
std::string demo_key(int n) { return std::string(31, 'a') + std::to_string(n % 10); }

// One request written as bytes on the runtime's socket, for bodies the
// bridge would never send. Answers the status and the error code.
std::pair<unsigned, std::string> raw_exchange(const fs::path& socket_path,
                                              const std::string& bytes) {
    // Reading goes on until the other side closes, so the request has to ask for "Connection:
    // close"; without it the loop below could wait on an open connection. When connecting or
    // writing does not succeed the answer stays empty, and the result is status 0 with an empty
    // code.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed first, and the copy stops one byte short of the field, so the path always ends in a
    // null byte.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
    std::string answer;
    // The request has to go out in a single write. A partial write counts as failure and nothing
    // is read, which the caller sees as status 0.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
        char chunk[4096];
        for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) answer.append(chunk, got);
    }
    ::close(fd);
    // The name is matched in lower case exactly, and 23 is the length of the name with its colon
    // and blank. For "invalid_request" the line end lies 38 characters after the match, and 38 -
    // 23 leaves the 15 characters of the code.
    const auto code_at = answer.find("x-quendral-error-code: ");
    const std::string code =
        code_at == std::string::npos
            ? ""
            : answer.substr(code_at + 23, answer.find("\r\n", code_at) - code_at - 23);
    // In "HTTP/1.1 201 ..." the status is the three characters from offset 9. The length check
    // keeps substr and stoul away from an empty or cut-off answer, which gives 0 instead of an
    // exception.
    return {answer.size() > 12 ? static_cast<unsigned>(std::stoul(answer.substr(9, 3))) : 0u, code};
}

// Signed in before each test, with helpers that fill in the current revision, so a test can build
// its requests with std::nullopt. Each test has its own runtime, so what one test writes does not
// reach the next.
class LivingDemo : public DemoScenario {
  protected:
    bool living() const override { return true; }
    void SetUp() override {
        DemoScenario::SetUp();
        // Stores a session directly instead of going through the code and the polls, which the
        // tests here do not need, apart from the one about signing out and in again.
        revision_ = sign_in();
    }

    // The answer of an operation that must succeed.
    json ok(json request) {
        // Filled in only where the request has none, so a test may still pass a revision of its
        // own. The member is read at call time, so after a new sign-in revision_ has to be
        // replaced before the next call.
        if (!request.contains("revision")) request["revision"] = revision_;
        const OpResult answer = call(request);
        EXPECT_TRUE(answer.has_value()) << request.dump() << ": " << outcome_text(answer);
        // A failed operation is recorded and then gives a null value, so the test runs on and
        // later checks on the answer fail in turn.
        return answer.value_or(json());
    }
    json history(const std::string& kind, const std::string& id) {
        // Reads the "items" of the answer; the tests use back() as the newest message, which
        // relies on the items coming oldest first.
        return ok(op("history", std::nullopt, {{"kind", kind}, {"id", id}}))["items"];
    }
    // The record of room or agent `id` in the list that `list_op` reads.
    json listed(const std::string& list_op, const std::string& id) {
        const json list = ok(op(list_op, std::nullopt));
        for (const json& item : list["items"]) {
            if (item["id"] == id) return item;
        }
        // Null stands for "not listed", which the agent test uses to see that a removed agent is
        // gone.
        return json();
    }
    // The failure of an operation that must fail.
    ErrorReply refusal(json request) {
        // Unlike ok(), this replaces a revision already in the request, so what is refused is the
        // operation itself and not a missing or outdated session.
        request["revision"] = revision_;
        const OpResult answer = call(request);
        EXPECT_FALSE(answer.has_value()) << request.dump() << ": " << outcome_text(answer);
        // An operation that did succeed has no error to read, so a made-up reply is returned
        // instead. Its status 200 differs from every refusal the tests expect, so the caller's
        // comparison fails as well.
        return answer ? error(200, "answered") : answer.error();
    }
    long long unread_total() {
        return ok(op("unread", std::nullopt))["unread_count"].get<long long>();
    }
    json settings() { return ok(op("settings", std::nullopt)); }

    std::string revision_;
};

TEST_F(LivingDemo, APostIsStoredAnsweredAndShownByLaterReads) {
    const std::string account = ok(op("account", std::nullopt))["actor"]["id"];
    // `list` is the operation whose list shows the room, and `text` is what should be stored. It
    // differs from the text sent where blanks surround it: "  Thanks, Atlas.  " is expected back
    // as "Thanks, Atlas.", while the line breaks and marks inside the topic post stay.
    struct Post {
        json request;
        std::string kind, room, list, text;
    };
    const std::vector<Post> posts = {
        {op("publish_topic", std::nullopt,
            {{"id", kReleaseTopic},
             {"text", "Shipping the demo.\n\n**Today**"},
             {"visibility", "private"},
             {"key", demo_key(1)}}),
         "topic", kReleaseTopic, "topics", "Shipping the demo.\n\n**Today**"},
        {op("send", std::nullopt,
            {{"kind", "dm"},
             {"id", kAtlasRoom},
             {"text", "  Thanks, Atlas.  "},
             {"key", demo_key(2)},
             {"reply_to", "msg_00000000000000000000000000000304"}}),
         "dm", kAtlasRoom, "dms", "Thanks, Atlas."},
        {op("send", std::nullopt,
            {{"kind", "dm"},
             {"id", kJonasRoom},
             {"recipient", kJonas},
             {"text", "See you at 12:30."},
             {"key", demo_key(3)}}),
         "dm", kJonasRoom, "dms", "See you at 12:30."},
    };
    for (const Post& post : posts) {
        SCOPED_TRACE(post.room);
        // Taken before the post, because the echo's sequence and the new length are both measured
        // against it. The room must already hold a message for back() to be valid, which is true
        // of the three rooms used here.
        const json before = history(post.kind, post.room);
        const json echo = ok(post.request);
        EXPECT_EQ(echo["actor_type"], "human");
        EXPECT_EQ(echo["actor_id"], account);
        EXPECT_EQ(echo["payload"]["text"], post.text);
        EXPECT_EQ(echo["sequence"], before.back()["sequence"].get<long long>() + 1);
        // The member has to be absent from a plain post, not present with a null, so presence is
        // compared before the value.
        EXPECT_EQ(echo.contains("reply_to"), post.request.contains("reply_to"));
        if (post.request.contains("reply_to")) {
            EXPECT_EQ(echo["reply_to"], post.request["reply_to"]);
            EXPECT_EQ(echo["reply_preview"]["message_id"], post.request["reply_to"]);
        }
        const json after = history(post.kind, post.room);
        EXPECT_EQ(after.size(), before.size() + 1);
        // The stored message must equal the echo in every member. For the room with Atlas this
        // relies on reading at once: an automatic reply follows a post there, though the timed
        // test below finds none one second after it.
        EXPECT_EQ(after.back(), echo);
        EXPECT_EQ(listed(post.list, post.room)["last_message_at"], echo["created_at"]);
    }
    // The person's own posts are not unread to them.
    EXPECT_EQ(unread_total(), 11);
}

// Written to a person, whom nothing answers while the test runs.
TEST_F(LivingDemo, TheSameKeyTwiceStoresOneMessage) {
    const json post = op("send", std::nullopt,
                         {{"kind", "dm"},
                          {"id", kJonasRoom},
                          {"recipient", kJonas},
                          {"text", "Only once, please."},
                          {"key", demo_key(4)}});
    const std::size_t before = history("dm", kJonasRoom).size();
    // The second send repeats the request byte for byte and must get the first message back whole,
    // with the same id, sequence and time, instead of an error or a new message.
    const json first = ok(post);
    const json again = ok(post);
    EXPECT_EQ(again, first);
    EXPECT_EQ(history("dm", kJonasRoom).size(), before + 1);

    // The same text under another key is a new message, so it is the key that marks a repeat and
    // not the content. Its sequence is one above the first, which shows that the repeated send
    // used up no number.
    json other = post;
    other["key"] = demo_key(5);
    EXPECT_EQ(ok(other)["sequence"], first["sequence"].get<long long>() + 1);
    EXPECT_EQ(history("dm", kJonasRoom).size(), before + 2);
}

TEST_F(LivingDemo, AReadMarkLowersTheUnreadCountsAndNeverMovesBack) {
    const json room = listed("dms", kAtlasRoom);
    const long long total = unread_total();
    // With nothing unread in the room the checks on the lowered counts would hold even if the mark
    // did nothing.
    ASSERT_GT(room["unread_count"].get<long long>(), 0);
    const long long last = history("dm", kAtlasRoom).back()["sequence"];

    ok(op("read", std::nullopt, {{"id", kAtlasRoom}, {"sequence", last}}));
    // The total falls by exactly this room's count, so the mark leaves the unread messages of the
    // other rooms alone. The room was read before the mark, so `room` still holds the old count.
    EXPECT_EQ(unread_total(), total - room["unread_count"].get<long long>());
    EXPECT_EQ(listed("dms", kAtlasRoom)["unread_count"], 0);
    EXPECT_EQ(listed("dms", kAtlasRoom)["last_read_sequence"], last);

    // Going back to 1 is accepted as a success, which ok() checks, but the stored mark stays at
    // `last`.
    ok(op("read", std::nullopt, {{"id", kAtlasRoom}, {"sequence", 1}}));
    EXPECT_EQ(listed("dms", kAtlasRoom)["last_read_sequence"], last);
    // A mark beyond the last message is refused.
    EXPECT_EQ(refusal(op("read", std::nullopt, {{"id", kAtlasRoom}, {"sequence", last + 1}})),
              error(400, "invalid_request"));
}

TEST_F(LivingDemo, MessagesOfOthersArriveAsUnreadUntilTheMarkPassesThem) {
    // Plays the part of somebody else writing, through a route of the fake runtime that the bridge
    // has no operation for. Only the status is given back; the length is counted from the body's
    // bytes, and closing the connection is what ends the read in raw_exchange.
    const auto arrive = [&](const std::string& room, const std::string& body) {
        return raw_exchange(runtime_->socket_path(),
                            "POST /fake/rooms/" + room +
                                "/messages HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                body)
            .first;
    };
    const long long total = unread_total();
    const long long room_unread = listed("dms", kAtlasRoom)["unread_count"];
    const json before = history("dm", kAtlasRoom);
    // Begins with the quote that closes the text, so a body is put together as an open text string
    // plus this tail: {"text": "Summary is ready. followed by ", "actor_type": ... and so on.
    const std::string from_atlas =
        R"(", "actor_type": "agent", "actor_id": ")" + kAtlas + R"(", "actor_name": "Atlas"})";
    EXPECT_EQ(arrive(kAtlasRoom, R"({"text": "Summary is ready.)" + from_atlas), 201u);
    EXPECT_EQ(arrive(kAtlasRoom, R"({"text": "And the figures.)" + from_atlas), 201u);

    const json after = history("dm", kAtlasRoom);
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(after.back()["actor_type"], "agent");
    EXPECT_EQ(after.back()["actor_id"], kAtlas);
    EXPECT_EQ(after.back()["payload"]["text"], "And the figures.");
    // Each arrival takes the next number: with a last sequence of 7 the two become 8 and 9. The
    // count of unread messages rises by two as well, on top of those the scenario already had in
    // the room.
    EXPECT_EQ(after.back()["sequence"], before.back()["sequence"].get<long long>() + 2);
    EXPECT_EQ(listed("dms", kAtlasRoom)["unread_count"], room_unread + 2);
    EXPECT_EQ(unread_total(), total + 2);

    // One mark at the newest message covers both arrivals and the older unread ones together.
    ok(op("read", std::nullopt, {{"id", kAtlasRoom}, {"sequence", after.back()["sequence"]}}));
    EXPECT_EQ(listed("dms", kAtlasRoom)["unread_count"], 0);

    // Bodies the route cannot take, and rooms it does not know, store nothing.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {kAtlasRoom, R"({"text": "   ")" + from_atlas.substr(1)},
        {kAtlasRoom, R"({"text": "x", "actor_type": "agent", "actor_id": ")" + kJonas +
                         R"(", "actor_name": "Atlas"})"},
        {kAtlasRoom, R"({"text": "x", "actor_type": "agent", "actor_id": ")" + kAtlas + R"("})"},
        {"conv_00000000000000000000000000000000", R"({"text": "x)" + from_atlas},
    };
    // The four are turned down for different reasons: a blank text, an agent type with a person's
    // id, a missing actor name, and an unknown room. In the first, substr(1) drops the tail's
    // leading quote because that text is already closed. No answer at all gives 0 and fails this
    // check too.
    for (const auto& [room, body] : refused) EXPECT_GE(arrive(room, body), 400u) << body;
    EXPECT_EQ(history("dm", kAtlasRoom).size(), after.size());
}

TEST_F(LivingDemo, SettingsAreSavedOnlyOverTheSettingsTheEditStartedFrom) {
    // A save carries the settings the edit began with as "expected" and the new ones as
    // "settings". It goes through when "expected" equals what is stored, so an edit made from an
    // outdated copy cannot overwrite a newer one.
    const json started = settings()["settings"][kAtlas];
    json changed = started;
    changed["name"] = "Atlas Two";
    changed["contextMessages"] = 30;
    const json save = op("save_settings", std::nullopt,
                         {{"id", kAtlas}, {"settings", changed}, {"expected", started}});
    EXPECT_EQ(ok(save), changed);
    EXPECT_EQ(settings()["settings"][kAtlas], changed);

    // The same edit again starts from settings that are no longer there.
    EXPECT_EQ(refusal(op("save_settings", std::nullopt,
                         {{"id", kAtlas}, {"settings", started}, {"expected", started}})),
              error(409, "settings_changed"));
    EXPECT_EQ(settings()["settings"][kAtlas], changed);
}

TEST_F(LivingDemo, WorkspaceAccessChangesRaiseTheRevisionByOne) {
    const json workspace = settings()["workspaces"][kAtlas];
    // The change names the workspace revision it was made from, which plays the same part as
    // "expected" does for settings.
    const json change = op("workspace_access", std::nullopt,
                           {{"id", kAtlas},
                            {"alias", workspace["alias"]},
                            {"expected_revision", workspace["revision"]},
                            {"mode", "workspace-full"}});
    EXPECT_EQ(ok(change),
              (json{{"id", workspace["alias"]}, {"workspace_access", "workspace-full"}}));
    const json now = settings()["workspaces"][kAtlas];
    EXPECT_EQ(now["access"], "workspace-full");
    // The revision is a decimal number kept as text, so it is parsed, raised and written back for
    // comparison: "4" would have to become "5".
    EXPECT_EQ(now["revision"],
              std::to_string(std::stoull(workspace["revision"].get<std::string>()) + 1));

    // A copy of the first change still carries the revision from before it, so it is refused
    // whatever mode it asks for.
    json stale = change;
    stale["mode"] = "read-only";
    EXPECT_EQ(refusal(stale), error(409, "workspace_changed"));
}

TEST_F(LivingDemo, AgentsAreHiddenRemovedAndStartedInConversation) {
    // Hiding keeps the agent among the devices and only flags it, and the settings list it as
    // hidden. Removing, below, takes the agent out of both the devices and the settings.
    ok(op("hide_agent", std::nullopt, {{"id", kLedger}}));
    EXPECT_EQ(settings()["hidden"], json::array({kLedger}));
    EXPECT_EQ(listed("devices", kLedger)["hidden"], true);

    ok(op("remove_agent", std::nullopt, {{"id", kScout}}));
    EXPECT_TRUE(listed("devices", kScout).is_null());
    EXPECT_FALSE(settings()["settings"].contains(kScout));
    // A second removal is an error and not a silent success, since the agent is no longer known.
    EXPECT_EQ(refusal(op("remove_agent", std::nullopt, {{"id", kScout}})), error(404, "not_found"));

    // An agent without a conversation gets one, listed first and open to messages.
    const json started = ok(op("start_dm", std::nullopt, {{"agent_id", kEcho}}));
    // Starting a conversation again gives back the same record instead of making a second room, so
    // the operation can be repeated. The new room is empty until the person writes, and it accepts
    // a message straight away.
    EXPECT_EQ(started["other_agent_id"], kEcho);
    EXPECT_EQ(ok(op("dms", std::nullopt))["items"][0], started);
    EXPECT_EQ(ok(op("start_dm", std::nullopt, {{"agent_id", kEcho}})), started);
    const std::string room = started["id"];
    EXPECT_TRUE(history("dm", room).empty());
    ok(op("send", std::nullopt,
          {{"kind", "dm"}, {"id", room}, {"text", "Hello, Echo."}, {"key", demo_key(6)}}));
    EXPECT_EQ(history("dm", room).size(), 1u);
}

TEST_F(LivingDemo, ReplyingToAnInboxRequestAnswersIt) {
    const json inbox = ok(op("inbox", std::nullopt));
    // Compared as a difference of one, so the test does not depend on how many requests the
    // scenario holds.
    const long long pending = inbox["pending_count"];
    const json reply = ok(op("publish_topic", std::nullopt,
                             {{"id", kReleaseTopic},
                              {"text", "The two without an owner are mine."},
                              {"visibility", "private"},
                              {"reply_to", kRequest},
                              {"key", demo_key(7)}}));
    EXPECT_EQ(reply["is_quote"], true);

    const json after = ok(op("inbox", std::nullopt));
    // The answered request leaves the inbox but stays in the topic's history, where it is linked
    // to the reply by the reply's message id.
    EXPECT_EQ(after["pending_count"], pending - 1);
    for (const json& item : after["items"]) EXPECT_NE(item["message_id"], kRequest);
    for (const json& message : history("topic", kReleaseTopic)) {
        if (message["message_id"] != kRequest) continue;
        EXPECT_EQ(message["reply_request"]["answered_by"], reply["message_id"]);
    }
    // The request's thread holds the reply.
    const json thread =
        ok(op("topic_discussion", std::nullopt,
              {{"id", kReleaseTopic}, {"view", "thread"}, {"message_id", kRequest}}));
    EXPECT_EQ(thread["focus"]["message_id"], kRequest);
    EXPECT_EQ(thread["items"].back(), reply);
}

TEST_F(LivingDemo, TheLocalModelIsSavedCheckedAndListed) {
    // A null "manual" saves the model's name without a connection typed in by hand. Saving leaves
    // the status "unverified"; it takes the separate check operation to reach "connected".
    const json saved = ok(op("save_local_model", std::nullopt,
                             {{"settings", {{"model", "demo-large"}, {"manual", nullptr}}}}));
    EXPECT_EQ(saved["default_model"], "demo-large");
    EXPECT_EQ(saved["status"], "unverified");
    EXPECT_EQ(ok(op("check_local_model", std::nullopt))["status"], "connected");
    EXPECT_EQ(ok(op("local_model", std::nullopt))["default_model"], "demo-large");

    const json manual = {{"format", "anthropic"},
                         {"base_url", "https://models.example.com/v1"},
                         {"key", "secret-key-text"}};
    const json typed = ok(op("save_local_model", std::nullopt,
                             {{"settings", {{"model", "demo-small"}, {"manual", manual}}}}));
    // A connection typed in by hand is marked with its source, and its address comes back, but the
    // key must not appear in any member of the answer, so the whole answer is searched as text.
    EXPECT_EQ(typed["manual"]["source"], "desktop");
    EXPECT_EQ(typed["provider"]["base_url"], "https://models.example.com/v1");
    EXPECT_EQ(typed.dump().find("secret-key-text"), std::string::npos);
    // The models are listed for the connection given in the request, so the key is sent again here
    // instead of being taken from an earlier answer.
    EXPECT_FALSE(
        ok(op("list_local_models", std::nullopt, {{"connection", manual}}))["models"].empty());
}

TEST_F(LivingDemo, BadBodiesGetTheServiceErrorAndChangeNothing) {
    const std::size_t before = history("topic", kReleaseTopic).size();
    // Written by hand because the bridge checks requests before sending them. All cases share one
    // idempotency key, which does no harm as none of them stores a message.
    const auto request = [](const std::string& head, const std::string& body) {
        return head + " HTTP/1.1\r\nHost: localhost\r\nidempotency-key: " + demo_key(8) +
               "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    };
    const std::string posts = "POST /v1/topics/" + kReleaseTopic + "/messages";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {posts, "{"},
        {posts, "[]"},
        {posts, R"({"text": 5})"},
        {posts, R"({"text": "   "})"},
        {posts, "{\"text\": \"\xff\"}"},
        {"PUT /v1/conversations/" + kAtlasRoom + "/read", R"({"sequence": "3"})"},
        {"PUT /v1/conversations/" + kAtlasRoom + "/read", R"({"sequence": -1})"},
        {"PUT /local/v1/agents/" + kAtlas, R"({"name": "x"})"},
        {"PUT /local/v1/model", R"({"model": 1, "manual": null})"},
        {"POST /local/v1/managed-agents/access", "{}"},
    };
    // The cases cover broken JSON, a list in place of an object, a text that is a number or blank,
    // a byte that is not UTF-8, a sequence given as text or below zero, incomplete settings, a
    // model of the wrong type and an empty access change. All have to end in the same status and
    // code, not in a dropped connection, which would give status 0.
    for (const auto& [head, body] : cases) {
        EXPECT_EQ(raw_exchange(runtime_->socket_path(), request(head, body)),
                  (std::pair<unsigned, std::string>{400, "invalid_request"}))
            << head << " " << body;
    }
    EXPECT_EQ(history("topic", kReleaseTopic).size(), before);
}

TEST_F(LivingDemo, WritesOutliveSigningOutAndInAgain) {
    // Ends the session that SetUp stored, so that the two sign-ins compared below both come from
    // the demo's own device flow.
    ASSERT_TRUE(call(op("logout", revision_)).has_value());
    const std::string first = sign_in_through_the_demo();
    ASSERT_FALSE(first.empty());
    // ok() takes the revision from this member, so it has to name the new session before the next
    // call.
    revision_ = first;
    const json echo = ok(op("send", std::nullopt,
                            {{"kind", "dm"},
                             {"id", kJonasRoom},
                             {"recipient", kJonas},
                             {"text", "Still here?"},
                             {"key", demo_key(9)}}));
    ASSERT_TRUE(call(op("logout", revision_)).has_value());

    // A new sign-in is a new session, whose page is not the one signed out.
    revision_ = sign_in_through_the_demo();
    ASSERT_FALSE(revision_.empty());
    // Two sign-ins in the same demo must differ in revision, or a page left from the first session
    // would be taken for one of the second.
    EXPECT_NE(revision_, first);
    // The messages belong to the runtime and not to a session. The room is the one with a person,
    // so no agent's reply can take the last place before this read.
    EXPECT_EQ(history("dm", kJonasRoom).back(), echo);
}

// The living demo as a test drives it, at times the test gives: nothing
// here waits.
class DemoAt {
  public:
    // `change`, when given, changes the scenario first.
    explicit DemoAt(const std::function<void(fake::Scenario&)>& change = {}) {
        // Checked without the fatal form, which cannot be used in a constructor. If the scenario
        // does not load, an empty one stands in, so the object stays usable and the failures are
        // reported by the test.
        auto scenario = read_demo_scenario();
        EXPECT_TRUE(scenario.has_value()) << scenario.error();
        // Switched on before `change` runs, so a change sees the scenario as the demo would get it
        // and has the last word.
        if (scenario) scenario->living = true;
        if (scenario && change) change(*scenario);
        demo_.emplace(scenario.value_or(fake::Scenario{}));
    }

    // Times count from a fixed moment, so the results do not depend on when the tests run. A test
    // passes only the seconds after it.
    static fake::living::Clock::time_point at(std::chrono::seconds after) {
        return fake::living::Clock::time_point{} + std::chrono::days(21915) + after;
    }

    // The JSON answer of a request that must succeed.
    json ask(const std::string& method, const std::string& target, std::chrono::seconds after,
             const std::optional<json>& body = std::nullopt) {
        // Goes straight to the demo object, with no socket, bridge or session in between, which is
        // what lets the test choose the time of each request.
        fake::RecordedRequest request;
        request.method = method;
        request.target = target;
        if (body) {
            request.body = body->dump();
            // The counter goes up before use, so the first body gets demo_key(1) and each later
            // one its own key. The eleventh body in one demo would repeat the first key and be
            // taken for a repeat of that post.
            request.headers.emplace_back("idempotency-key", demo_key(++posts_));
        }
        const auto answer = demo_->answer(request, at(after));
        // Three things can be missing: the answer itself, a success status and a JSON body. Any of
        // them fails the test with the method and target, and the caller gets null.
        EXPECT_TRUE(answer && answer->status >= 200 && answer->status < 300 && answer->json)
            << method << " " << target << ": "
            << (answer && answer->json ? answer->json->dump() : "no answer");
        return answer && answer->json ? *answer->json : json();
    }
    json get(const std::string& target, std::chrono::seconds after) {
        return ask("GET", target, after);
    }

  private:
    std::optional<fake::LivingDemo> demo_;
    int posts_ = 0;
};

// The service pages the inbox 25 requests at a time, the newest first,
// whatever order the script's pages give them in: here the scripted pages
// are swapped, which puts the oldest requests first.
TEST(LivingDemoInbox, ListsTheNewestRequestFirstTwentyFiveToAPage) {
    DemoAt demo([](fake::Scenario& scenario) {
        // Pointers into the routes stay valid because the loop adds and removes none. Swapping
        // what they point to exchanges the items of the two pages while each page keeps its own
        // cursor and its other members.
        std::vector<json*> pages;
        for (fake::Route& route : scenario.routes) {
            if (route.path == "/v1/me/inbox" ||
                route.target == "/v1/me/inbox?limit=25&cursor=inbox-page-2") {
                pages.push_back(&(*route.answers.at(0).json)["items"]);
            }
        }
        // Returns from the lambda alone, leaving the pages as they were. It guards the swap
        // against a scenario whose inbox routes are named differently or split into another number
        // of pages.
        ASSERT_EQ(pages.size(), 2u);
        std::swap(*pages[0], *pages[1]);
    });
    // Five requests fit into a page of 25, so the two scripted pages come back as one, with
    // nothing after it.
    const json inbox = demo.get("/v1/me/inbox?limit=25", std::chrono::seconds(0));
    const json& items = inbox["items"];
    ASSERT_EQ(items.size(), 5u) << inbox.dump();
    EXPECT_EQ(inbox["has_more"], false);
    EXPECT_EQ(inbox["pending_count"], 5);
    // The times are compared as text, which follows their order as long as they share one format
    // and zone. The comparison is strict, so no two requests may have the same time.
    for (std::size_t i = 1; i < items.size(); ++i) {
        EXPECT_GT(items[i - 1]["created_at"].get<std::string>(),
                  items[i]["created_at"].get<std::string>())
            << i;
    }
    // A smaller page ends behind the cursor of the next.
    const json two = demo.get("/v1/me/inbox?limit=2", std::chrono::seconds(0));
    EXPECT_EQ(two["items"], json::array({items[0], items[1]}));
    EXPECT_EQ(two["next_cursor"], "inbox-page-2");
    EXPECT_EQ(
        demo.get("/v1/me/inbox?limit=2&cursor=inbox-page-3", std::chrono::seconds(0))["items"],
        json::array({items[4]}));
}

// A mention lookup lists the topic's candidates whose name holds the query,
// case ignored, at most as many as the lookup asks for.
TEST(LivingDemoMentions, FilterByTheQueryWithCaseIgnored) {
    DemoAt demo;
    // The query is form-encoded because some cases hold a blank or a letter outside ASCII, which
    // cannot stand as they are in a request target.
    const auto names = [&](const std::string& query, int limit) {
        const json found = demo.get("/v1/topics/" + kReleaseTopic +
                                        "/mentions?q=" + fake::living::form_encode(query) +
                                        "&limit=" + std::to_string(limit),
                                    std::chrono::seconds(0));
        std::vector<std::string> listed;
        for (const json& candidate : found["items"]) listed.push_back(candidate["name"]);
        return listed;
    };
    using Names = std::vector<std::string>;
    // The names are expected in the topic's own order, not sorted. "a r" matches across the blank
    // in "Priya Raman", "SØR" needs case to be ignored outside ASCII too, and with a limit of 2
    // the query "a" keeps the first two of its four matches.
    const std::vector<std::tuple<std::string, int, Names>> cases = {
        {"", 5, {"Atlas", "Quill", "Jonas Weber", "Lena Sørensen", "Priya Raman"}},
        {"Qu", 5, {"Quill"}},
        {"qU", 5, {"Quill"}},
        {"le", 5, {"Lena Sørensen"}},
        {"JO", 5, {"Jonas Weber"}},
        {"SØR", 5, {"Lena Sørensen"}},
        {"a r", 5, {"Priya Raman"}},
        {"a", 5, {"Atlas", "Jonas Weber", "Lena Sørensen", "Priya Raman"}},
        {"a", 2, {"Atlas", "Jonas Weber"}},
        {"zz", 5, {}},
    };
    for (const auto& [query, limit, expected] : cases) {
        EXPECT_EQ(names(query, limit), expected) << "q=" << query << " limit=" << limit;
    }
}

// An online agent set to reply automatically answers what is addressed to
// it, a direct message or a topic message asking it to reply, the way the
// scripted replies come: a preparation from the post on, then a short reply
// that says it is the demo's. An agent that is offline, does not reply
// automatically, or answers direct messages only (in a topic) stays silent,
// and so does every agent for a message addressed to nobody.
TEST(LivingDemoAutomaticReplies, AnAgentAnswersWhatIsAddressedToItWhenItCan) {
    using std::chrono::seconds;
    const std::string kQuillRoom = "conv_4e7b0d3a6c9f2e5b8d1a4c7f0e3b6d9a";
    const std::string kQuill = "agtc_9b2e5f8a1c4d7e0b3f6a9c2d5e8b1f4a";
    const std::string topic_posts = "/v1/topics/" + kReleaseTopic + "/messages";
    const std::string atlas_posts = "/v1/dm/" + kAtlasRoom + "/messages";
    const std::string quill_posts = "/v1/dm/" + kQuillRoom + "/messages";
    const json hello = {{"text", "Are you there?"}};
    const json asking_atlas = {{"text", "@Atlas, which issues are still open?"},
                               {"request_reply_from", kAtlas}};
    const json asking_quill = {{"text", "@Quill, notes?"}, {"request_reply_from", kQuill}};
    const json asking_nobody = {{"text", "Atlas, anyone?"}};
    // An empty object means that the agent's settings stay as the scenario has them, and the step
    // that saves settings is left out.
    const json as_set = json::object();
    const json no_automatic_replies = {{"replyPolicy", "disabled"}};
    const json direct_only = {{"newMessages", "direct-only"}};
    // For a direct message the room and the conversation are the same id. For a topic they differ:
    // messages are posted and read under the topic's id, but preparations are listed under the id
    // of its conversation.
    struct Case {
        std::string name;
        json atlas_settings;  // changes to Atlas's settings before the post
        std::string room, conversation, posts;
        json body;
        bool answered;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"a direct message to Atlas", as_set, kAtlasRoom, kAtlasRoom, atlas_posts, hello, true},
        {"a topic message asking Atlas", as_set, kReleaseTopic, kReleaseConversation, topic_posts, asking_atlas, true},
        {"a topic message asking nobody", as_set, kReleaseTopic, kReleaseConversation, topic_posts, asking_nobody, false},
        {"a direct message to Quill, offline", as_set, kQuillRoom, kQuillRoom, quill_posts, hello, false},
        {"a topic message asking Quill, offline", as_set, kReleaseTopic, kReleaseConversation, topic_posts, asking_quill, false},
        {"a direct message to Atlas with automatic replies off", no_automatic_replies, kAtlasRoom, kAtlasRoom, atlas_posts, hello, false},
        {"a direct message to Atlas answering direct messages only", direct_only, kAtlasRoom, kAtlasRoom, atlas_posts, hello, true},
        {"a topic message asking Atlas answering direct messages only", direct_only, kReleaseTopic, kReleaseConversation, topic_posts, asking_atlas, false},
    };
    // clang-format on
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new demo for each case, so neither changed settings nor an earlier post and its reply
        // can affect the next one.
        DemoAt demo;
        if (!test.atlas_settings.empty()) {
            const json started =
                demo.get("/local/v1/agents/inspector", seconds(0))["settings"][kAtlas];
            // Only the members named by the case are replaced. The body is the complete settings
            // plus "expected", which has to equal what is stored for the save to be taken.
            json changed = started;
            changed.update(test.atlas_settings);
            changed["expected"] = started;
            demo.ask("PUT", "/local/v1/agents/" + kAtlas, seconds(0), changed);
        }
        const std::string kind = test.room == kReleaseTopic ? "topics" : "dm";
        const std::string latest =
            "/v1/" + kind + "/" + test.room + "/messages?latest=true&limit=50";
        const std::string listing =
            "/v1/conversations/" + test.conversation + "/reply-preparations";
        const json post = demo.ask("POST", test.posts, seconds(10), test.body);
        const json posted_id = post["message_id"];
        // Filtered by the posted message because the release topic has a scripted preparation of
        // its own, which would otherwise be counted as an answer to this post.
        const auto preparing = [&](seconds after) {
            json found = json::array();
            const json listed = demo.get(listing, after);
            for (const json& item : listed["items"]) {
                if (item["message_id"] == posted_id) found.push_back(item);
            }
            return found;
        };
        // A message that replies to nothing yields null here, which cannot equal the posted id, so
        // ordinary messages drop out.
        const auto replies = [&](seconds after) {
            json found = json::array();
            const json history = demo.get(latest, after);
            for (const json& message : history["items"]) {
                if (message.value("reply_to", json()) == posted_id) found.push_back(message);
            }
            return found;
        };

        // One second after the post, which was made at second 10: the agent is already preparing,
        // but its reply must not be there yet.
        const json preparation = preparing(seconds(11));
        EXPECT_EQ(preparation.size(), test.answered ? 1u : 0u) << preparation.dump();
        EXPECT_TRUE(replies(seconds(11)).empty());
        if (!test.answered) {
            // Looked at again almost five minutes after the post, so a late answer from a silent
            // agent would show up as well.
            EXPECT_TRUE(preparing(seconds(300)).empty());
            EXPECT_TRUE(replies(seconds(300)).empty());
            continue;
        }
        ASSERT_EQ(preparation.size(), 1u);
        EXPECT_EQ(preparation[0]["agent_id"], kAtlas);
        EXPECT_EQ(preparation[0]["agent_name"], "Atlas");
        EXPECT_EQ(preparation[0]["conversation_id"], test.conversation);
        EXPECT_EQ(preparation[0]["conversation_kind"], kind == "dm" ? "dm" : "topic");

        // The reply comes seconds later, and the preparation ends with it.
        const json reply = replies(seconds(30));
        EXPECT_TRUE(preparing(seconds(30)).empty());
        ASSERT_EQ(reply.size(), 1u) << reply.dump();
        EXPECT_EQ(reply[0]["actor_type"], "agent");
        EXPECT_EQ(reply[0]["actor_id"], kAtlas);
        EXPECT_EQ(reply[0]["actor_name"], "Atlas");
        EXPECT_EQ(reply[0]["sender_display_name"], "Mira Okafor");
        EXPECT_NE(reply[0]["payload"]["text"].get<std::string>().find("demo"), std::string::npos);
        EXPECT_LT(reply[0]["payload"]["text"].get<std::string>().size(), 200u);
        // The reply is dated between the post and the moment of the read. A time after second 30
        // would mean a message that shows before it was written.
        EXPECT_GT(reply[0]["created_at"].get<std::string>(), post["created_at"].get<std::string>());
        EXPECT_LE(reply[0]["created_at"].get<std::string>(),
                  fake::living::rfc3339(DemoAt::at(seconds(30))));
        if (kind == "topics") {
            // It answers the request: the message asking it notes the reply.
            const json history = demo.get(latest, seconds(30));
            for (const json& message : history["items"]) {
                if (message["message_id"] != posted_id) continue;
                EXPECT_EQ(message["reply_request"]["answered_by"], reply[0]["message_id"]);
            }
        }
        // One reply only, however long the room stays open.
        EXPECT_EQ(replies(seconds(600)).size(), 1u);
    }
}

// The demo's reply preparation ends as the service's do: Atlas's reply
// arrives, or, with no reply scripted, it expires. Either way it runs from
// the first time it is asked for and lasts at most two minutes. The demo is
// given the time of each request; nothing here waits.
TEST(LivingDemoPreparations, EndWithTheAgentsReplyOrExpireWithinTwoMinutes) {
    using std::chrono::seconds;
    // Read once and copied for each of the two runs. This test builds its demo by itself because
    // it needs the script afterwards, to compare the reply with the scripted text.
    auto scenario = read_demo_scenario();
    ASSERT_TRUE(scenario.has_value()) << scenario.error();
    ASSERT_FALSE(scenario->agent_replies.empty());
    const auto start = fake::living::Clock::time_point{} + std::chrono::days(21915);
    const std::string listing = "/v1/conversations/" + kReleaseConversation + "/reply-preparations";
    const std::string latest = "/v1/topics/" + kReleaseTopic + "/messages?latest=true&limit=50";
    for (const bool replies : {true, false}) {
        SCOPED_TRACE(replies ? "with Atlas's reply" : "without a reply");
        fake::Scenario script = *scenario;
        script.living = true;
        // Without scripted replies nothing can end the preparation early, so this run covers its
        // expiry.
        if (!replies) script.agent_replies.clear();
        fake::LivingDemo demo(script);
        const auto get = [&](const std::string& target, seconds after) {
            fake::RecordedRequest request;
            request.method = "GET";
            request.target = target;
            const auto answer = demo.answer(request, start + after);
            EXPECT_TRUE(answer && answer->status == 200 && answer->json) << target;
            return answer && answer->json ? *answer->json : json();
        };
        // Both the message replied to and the author are checked, so a reply by someone else to
        // the same message is not counted.
        const auto replies_by_atlas = [&](seconds after) {
            std::vector<json> found;
            const json history = get(latest, after);
            for (const json& message : history["items"]) {
                if (message.value("reply_to", "") == kAtlasPrepares &&
                    message["actor_id"] == kAtlas)
                    found.push_back(message);
            }
            return found;
        };
        // These reads at second 0 set the figures to compare with later. They do not start the
        // preparation, as the listing an hour later shows: the first look at the listing itself
        // does.
        const std::size_t messages = get(latest, seconds(0))["items"].size();
        const long long unread = get("/local/v1/unread", seconds(0))["unread_count"];

        // Nothing runs before the page looks: an hour later it is still there.
        const json first = get(listing, seconds(3600))["items"];
        ASSERT_EQ(first.size(), 1u) << first.dump();
        EXPECT_EQ(first[0]["message_id"], kAtlasPrepares);
        const std::string expires = first[0]["expires_at"];
        // The expiry has to lie after second 3600 and no later than second 3720, so the two
        // minutes count from the first look and not from the start of the demo.
        EXPECT_GT(expires, fake::living::rfc3339(start + seconds(3600)));
        EXPECT_LE(expires, fake::living::rfc3339(start + seconds(3600 + 120)));
        // Asked again, it keeps its expiry.
        EXPECT_EQ(get(listing, seconds(3610))["items"], first);
        EXPECT_TRUE(replies_by_atlas(seconds(3610)).empty());

        // The latest moment at which the preparation may expire. From here on it has to be gone in
        // both runs, whether through the reply or through its expiry.
        const seconds later(3600 + 120);
        EXPECT_EQ(get(listing, later)["items"], json::array());
        const std::vector<json> reply = replies_by_atlas(later);
        if (replies) {
            ASSERT_EQ(reply.size(), 1u);
            EXPECT_EQ(reply[0]["actor_type"], "agent");
            EXPECT_EQ(reply[0]["payload"]["text"], script.agent_replies[0].text);
            // `messages` was counted before the reply, so index messages - 1 is the last older
            // message and the reply has to carry the next sequence. This works while the topic
            // stays below the 50 messages of the limit; beyond that the window would move on by
            // one.
            EXPECT_EQ(reply[0]["sequence"],
                      get(latest, later)["items"][messages - 1]["sequence"].get<long long>() + 1);
            EXPECT_LE(reply[0]["created_at"].get<std::string>(),
                      fake::living::rfc3339(start + later));
            // A reply by an agent counts as unread to the person, so the total rises by that one
            // message.
            EXPECT_EQ(get("/local/v1/unread", later)["unread_count"], unread + 1);
        } else {
            EXPECT_TRUE(reply.empty());
            // An expired preparation leaves nothing behind in the room.
            EXPECT_EQ(get(latest, later)["items"].size(), messages);
        }
        // Ended for good: it never comes back.
        EXPECT_EQ(get(listing, seconds(4 * 3600))["items"], json::array());
    }
}

}  // namespace
}  // namespace orvek::testing
