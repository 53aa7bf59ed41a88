// Posting messages against the fake runtime over the real socket: the path,
// body and idempotency key of send and publish_topic, the combinations that
// are refused before anything is sent, the key made from the random source,
// and the echo that must confirm the post.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>

#include "bridge/message_post.hpp"
#include "bridge_test_support.hpp"

namespace orvek::testing {
namespace {

using namespace std::chrono_literals;

const std::string kOtherHex = "fedcba9876543210fedcba9876543210";
const std::string kOtherConv = "conv_" + kOtherHex;
const std::string kRoot = "msg_" + kOtherHex;
const std::string kUser = "usr_" + kHex;

// A valid echo of a message in `conversation`.
json echo(const std::string& conversation = kConv) {
    return {{"actor_type", "human"},
            {"actor_id", kUser},
            {"message_id", kMsg},
            {"conversation_id", conversation},
            {"sequence", 7},
            {"payload", {{"text", "hello"}, {"format", "markdown"}}},
            {"created_at", "2026-03-01T11:00:00Z"}};
}

std::optional<std::string> header_value(const fake::RecordedRequest& request,
                                        std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (key == name) return value;
    }
    return std::nullopt;
}

bool is_lower_hex_key(const std::string& key) {
    return key.size() == 32 && key.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class Posting : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        revision_ = sign_in();
    }

    // Every post answers with `answer`.
    void serve_posts(fake::Answer answer) {
        fake::Route posts;
        posts.method = "POST";
        posts.answers = {std::move(answer)};
        serve({posts});
    }

    json send_request(json members) const { return op("send", revision_, std::move(members)); }
    json publish_request(json members) const {
        return op("publish_topic", revision_, std::move(members));
    }

    std::string revision_;
};

TEST_F(Posting, SendToADirectConversationPostsTheTrimmedTextWithTheGivenKey) {
    serve_posts(json_answer(echo()));
    const auto answer =
        call(send_request({{"kind", "dm"}, {"id", kConv}, {"text", "  hello\n"}, {"key", kKey}}));
    // A valid echo reaches the page unchanged, members the bridge does not
    // test included.
    EXPECT_EQ(answer.value(), echo());

    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/dm/" + kConv + "/messages");
    EXPECT_EQ(requests[0].body, R"({"text":"hello"})");
    EXPECT_EQ(header_value(requests[0], "idempotency-key"), kKey);
    EXPECT_FALSE(is_local_read(requests[0]));
    EXPECT_TRUE(has_header(requests[0], "authorization", "Bearer hmn1_bridge-test-token"));
}

TEST_F(Posting, SendBuildsPathAndBodyForEachCombination) {
    serve_posts(json_answer(echo()));
    struct Case {
        std::string what;
        json members;
        std::string target;  // empty: refused with 400 and nothing sent
        std::string body;
    };
    const std::string topic_messages = "/v1/topics/" + kTopic + "/messages";
    const std::string dm_messages = "/v1/dm/" + kConv + "/messages";
    const std::vector<Case> cases = {
        {"topic post",
         {{"kind", "topic"}, {"id", kTopic}, {"text", "hi"}},
         topic_messages,
         R"({"text":"hi"})"},
        {"topic reply mentioning a person",
         {{"kind", "topic"},
          {"id", kTopic},
          {"text", "hi"},
          {"reply_to", kMsg},
          {"mention", kUser}},
         topic_messages,
         R"({"reply_to":")" + kMsg + R"(","request_reply_from":")" + kUser + R"(","text":"hi"})"},
        {"topic post mentioning an agent",
         {{"kind", "topic"}, {"id", kTopic}, {"text", "hi"}, {"mention", kAgent}},
         topic_messages,
         R"({"request_reply_from":")" + kAgent + R"(","text":"hi"})"},
        {"dm reply",
         {{"kind", "dm"}, {"id", kConv}, {"text", "hi"}, {"reply_to", kMsg}},
         dm_messages,
         R"({"reply_to":")" + kMsg + R"(","text":"hi"})"},
        {"dm to a person",
         {{"kind", "dm"}, {"id", kConv}, {"text", "hi"}, {"recipient", kUser}},
         "/v1/dm/messages",
         R"({"recipient":")" + kUser + R"(","text":"hi"})"},
        {"10,000 characters",
         {{"kind", "dm"}, {"id", kConv}, {"text", std::string(10'000, 'x')}},
         dm_messages,
         R"({"text":")" + std::string(10'000, 'x') + R"("})"},

        {"topic with a recipient",
         {{"kind", "topic"}, {"id", kTopic}, {"text", "hi"}, {"recipient", kUser}},
         "",
         ""},
        {"dm with a mention",
         {{"kind", "dm"}, {"id", kConv}, {"text", "hi"}, {"mention", kUser}},
         "",
         ""},
        {"reply to a person",
         {{"kind", "dm"}, {"id", kConv}, {"text", "hi"}, {"reply_to", kMsg}, {"recipient", kUser}},
         "",
         ""},
        {"recipient without a conversation id",
         {{"kind", "dm"}, {"id", "conv_1"}, {"text", "hi"}, {"recipient", kUser}},
         "",
         ""},
        {"recipient that is an agent",
         {{"kind", "dm"}, {"id", kConv}, {"text", "hi"}, {"recipient", kAgent}},
         "",
         ""},
        {"topic id for a dm", {{"kind", "dm"}, {"id", kTopic}, {"text", "hi"}}, "", ""},
        {"conversation id for a topic", {{"kind", "topic"}, {"id", kConv}, {"text", "hi"}}, "", ""},
        {"blank text", {{"kind", "dm"}, {"id", kConv}, {"text", " \t\n "}}, "", ""},
        {"text with NUL",
         {{"kind", "dm"}, {"id", kConv}, {"text", std::string("a\0b", 3)}},
         "",
         ""},
        {"10,001 characters",
         {{"kind", "dm"}, {"id", kConv}, {"text", std::string(10'001, 'x')}},
         "",
         ""},
        {"reply to a conversation",
         {{"kind", "dm"}, {"id", kConv}, {"text", "hi"}, {"reply_to", kConv}},
         "",
         ""},
        {"mention of a topic",
         {{"kind", "topic"}, {"id", kTopic}, {"text", "hi"}, {"mention", kTopic}},
         "",
         ""},
        {"key in upper case",
         {{"kind", "dm"},
          {"id", kConv},
          {"text", "hi"},
          {"key", "00112233445566778899AABBCCDDEEFF"}},
         "",
         ""},
        {"key of 31 digits",
         {{"kind", "dm"}, {"id", kConv}, {"text", "hi"}, {"key", kHex.substr(1)}},
         "",
         ""},
    };
    std::size_t seen = 0;
    for (const auto& c : cases) {
        const auto answer = call(send_request(c.members));
        const auto requests = sent();
        if (c.target.empty()) {
            EXPECT_EQ(answer.error(), error(400, "invalid_request")) << c.what;
            EXPECT_EQ(requests.size(), seen) << c.what;
            continue;
        }
        EXPECT_TRUE(answer.has_value()) << c.what;
        ASSERT_EQ(requests.size(), seen + 1) << c.what;
        seen = requests.size();
        EXPECT_EQ(requests.back().target, c.target) << c.what;
        EXPECT_EQ(requests.back().body, c.body) << c.what;
    }
}

TEST_F(Posting, PublishTopicCarriesTheGuardOfTheAudienceSeen) {
    serve_posts(json_answer(echo(kOtherConv)));
    struct Case {
        std::string what;
        json members;
        std::string body;  // empty: refused with 400 and nothing sent
    };
    const json base = {{"id", kTopic}, {"text", " hi "}, {"visibility", "private"}, {"key", kKey}};
    auto with = [&base](json more) {
        json members = base;
        members.update(more);
        return members;
    };
    const std::vector<Case> cases = {
        {"post", base, R"({"text":"hi","topic_post_guard":{"visibility":"private"}})"},
        {"unlisted", with({{"visibility", "unlisted"}}),
         R"({"text":"hi","topic_post_guard":{"visibility":"unlisted"}})"},
        {"reply without root", with({{"reply_to", kMsg}}),
         R"({"reply_to":")" + kMsg +
             R"(","text":"hi","topic_post_guard":{"root_id":null,"visibility":"private"}})"},
        {"reply with root and an agent mentioned",
         with({{"reply_to", kMsg}, {"root_id", kRoot}, {"mention", kAgent}}),
         R"({"reply_to":")" + kMsg + R"(","request_reply_from":")" + kAgent +
             R"(","text":"hi","topic_post_guard":{"root_id":")" + kRoot +
             R"(","visibility":"private"}})"},

        {"root without reply", with({{"root_id", kRoot}}), ""},
        {"root that is no message id", with({{"reply_to", kMsg}, {"root_id", kConv}}), ""},
        {"mention of neither a person nor an agent", with({{"mention", kMsg}}), ""},
        {"upper-case key", with({{"key", "00112233445566778899AABBCCDDEEFF"}}), ""},
        {"empty key", with({{"key", ""}}), ""},
        {"conversation id", with({{"id", kConv}}), ""},
        {"blank text", with({{"text", "   "}}), ""},
    };
    std::size_t seen = 0;
    for (const auto& c : cases) {
        const auto answer = call(publish_request(c.members));
        const auto requests = sent();
        if (c.body.empty()) {
            EXPECT_EQ(answer.error(), error(400, "invalid_request")) << c.what;
            EXPECT_EQ(requests.size(), seen) << c.what;
            continue;
        }
        // A topic post accepts whatever valid conversation the echo names.
        EXPECT_EQ(answer.value(), echo(kOtherConv)) << c.what;
        ASSERT_EQ(requests.size(), seen + 1) << c.what;
        seen = requests.size();
        EXPECT_EQ(requests.back().target, "/v1/topics/" + kTopic + "/messages") << c.what;
        EXPECT_EQ(requests.back().body, c.body) << c.what;
        EXPECT_EQ(header_value(requests.back(), "idempotency-key"), kKey) << c.what;
    }
}

TEST_F(Posting, SendWithoutKeyMakesOneFromTheRandomSource) {
    serve_posts(json_answer(echo()));
    desktop_->services.fill_random = [](std::span<std::uint8_t> bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 17);
        return true;
    };
    const json request = send_request({{"kind", "dm"}, {"id", kConv}, {"text", "hi"}});
    ASSERT_TRUE(call(request).has_value());
    // First byte first, two lower-case digits a byte.
    EXPECT_EQ(header_value(sent().back(), "idempotency-key"), "00112233445566778899aabbccddeeff");

    desktop_->services = system_services();
    ASSERT_TRUE(call(request).has_value());
    ASSERT_TRUE(call(request).has_value());
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 3U);
    const auto first = header_value(requests[1], "idempotency-key").value_or("");
    const auto second = header_value(requests[2], "idempotency-key").value_or("");
    EXPECT_TRUE(is_lower_hex_key(first)) << first;
    EXPECT_TRUE(is_lower_hex_key(second)) << second;
    EXPECT_NE(first, second);
}

TEST_F(Posting, AFailingRandomSourceSendsNothing) {
    serve_posts(json_answer(echo()));
    desktop_->services.fill_random = [](std::span<std::uint8_t>) { return false; };
    const json request = send_request({{"kind", "dm"}, {"id", kConv}, {"text", "hi"}});
    EXPECT_EQ(call(request).error(), error(500, "message_key_unavailable"));
    desktop_->services.fill_random = nullptr;
    EXPECT_EQ(call(request).error(), error(500, "message_key_unavailable"));
    // A malformed post is refused before any key is asked for.
    EXPECT_EQ(call(send_request({{"kind", "dm"}, {"id", kTopic}, {"text", "hi"}})).error(),
              error(400, "invalid_request"));
    // A given key needs no random source.
    json keyed = request;
    keyed["key"] = kKey;
    EXPECT_TRUE(call(keyed).has_value());
    EXPECT_EQ(sent().size(), 1U);
}

TEST_F(Posting, TheEchoMustNameTheConversationOfADirectPost) {
    const json to_conversation = send_request({{"kind", "dm"}, {"id", kConv}, {"text", "hi"}});
    const json to_person =
        send_request({{"kind", "dm"}, {"id", kConv}, {"text", "hi"}, {"recipient", kUser}});
    const json to_topic = send_request({{"kind", "topic"}, {"id", kTopic}, {"text", "hi"}});

    serve_posts(json_answer(echo(kOtherConv)));
    EXPECT_EQ(call(to_conversation).error(), error(503, "request_unconfirmed"));
    EXPECT_EQ(call(to_person).error(), error(503, "request_unconfirmed"));
    EXPECT_EQ(call(to_topic).value(), echo(kOtherConv));

    serve_posts(json_answer(echo(kConv)));
    EXPECT_EQ(call(to_person).value(), echo(kConv));
}

TEST_F(Posting, AnUnconfirmedPostIsNeverASuccess) {
    const json request =
        send_request({{"kind", "dm"}, {"id", kConv}, {"text", "hi"}, {"key", kKey}});

    // The post got no answer within the time limit.
    desktop_->config.limits.ordinary = 100ms;
    fake::Answer silent;
    silent.delivery = fake::Delivery::NoAnswer;
    serve_posts(silent);
    EXPECT_EQ(call(request).error(), error(503, "request_unconfirmed"));

    // The connection closed before the answer.
    fake::Answer closed = json_answer(echo());
    closed.delivery = fake::Delivery::CloseBeforeAnswer;
    serve_posts(closed);
    EXPECT_EQ(call(request).error(), error(503, "request_unconfirmed"));

    // A body that is no JSON.
    fake::Answer garbled;
    garbled.raw_body = "{not json";
    serve_posts(garbled);
    EXPECT_EQ(call(request).error(), error(503, "request_unconfirmed"));

    // A success that is no echo.
    serve_posts(json_answer(nullptr));
    EXPECT_EQ(call(request).error(), error(503, "request_unconfirmed"));
}

TEST_F(Posting, RefusalsOfTheRuntimePassUnchanged) {
    serve_posts(failure_answer(409, "topic_audience_changed"));
    EXPECT_EQ(call(publish_request(
                       {{"id", kTopic}, {"text", "hi"}, {"visibility", "public"}, {"key", kKey}}))
                  .error(),
              error(409, "topic_audience_changed"));
    serve_posts(failure_answer(403, "forbidden"));
    EXPECT_EQ(call(send_request({{"kind", "topic"}, {"id", kTopic}, {"text", "hi"}})).error(),
              error(403, "forbidden"));
}

TEST(SentMessageCheck, AcceptsOnlyAFullEcho) {
    struct Case {
        std::string what;
        json answer;
        std::optional<std::string> expected;
        bool accepted;
    };
    auto changed = [](const char* name, json value) {
        json answer = echo();
        answer[name] = std::move(value);
        return answer;
    };
    auto without = [](const char* name) {
        json answer = echo();
        answer.erase(name);
        return answer;
    };
    const std::vector<Case> cases = {
        {"valid", echo(), kConv, true},
        {"valid, any conversation", echo(kOtherConv), std::nullopt, true},
        {"largest sequence", changed("sequence", 9'223'372'036'854'775'807ULL), kConv, true},
        {"sequence 1", changed("sequence", 1), kConv, true},
        {"echo text differs from what was sent", changed("payload", {{"text", " other "}}), kConv,
         true},

        {"another conversation", echo(kOtherConv), kConv, false},
        {"conversation that is a topic", changed("conversation_id", kTopic), std::nullopt, false},
        {"null answer", nullptr, std::nullopt, false},
        {"array answer", json::array({echo()}), std::nullopt, false},
        {"agent actor", changed("actor_type", "agent"), kConv, false},
        {"Human actor", changed("actor_type", "Human"), kConv, false},
        {"actor id of an agent", changed("actor_id", kAgent), kConv, false},
        {"message id of a conversation", changed("message_id", kConv), kConv, false},
        {"sequence 0", changed("sequence", 0), kConv, false},
        {"sequence 1.0", changed("sequence", 1.0), kConv, false},
        {"negative sequence", changed("sequence", -3), kConv, false},
        {"sequence above signed 64 bits", changed("sequence", 9'223'372'036'854'775'808ULL), kConv,
         false},
        {"sequence as text", changed("sequence", "7"), kConv, false},
        {"payload text blank", changed("payload", {{"text", " \n"}}), kConv, false},
        {"payload text not a text", changed("payload", {{"text", 5}}), kConv, false},
        {"payload not an object", changed("payload", "hello"), kConv, false},
        {"no payload", without("payload"), kConv, false},
        {"no actor type", without("actor_type"), kConv, false},
        {"no actor id", without("actor_id"), kConv, false},
        {"no message id", without("message_id"), kConv, false},
        {"no conversation", without("conversation_id"), std::nullopt, false},
        {"no sequence", without("sequence"), kConv, false},
    };
    for (const auto& c : cases) {
        const auto checked = check_sent_message(
            c.answer, c.expected ? std::optional<std::string_view>(*c.expected) : std::nullopt);
        if (c.accepted) {
            EXPECT_EQ(checked.value(), c.answer) << c.what;
        } else {
            EXPECT_EQ(checked.error(), error(503, "request_unconfirmed")) << c.what;
        }
    }
}

TEST(SentMessageCheck, SequenceWrittenWithFractionOrExponentIsRefusedAfterParsing) {
    for (const char* text : {R"(1.0)", R"(1e0)", R"(7E+0)"}) {
        json answer = echo();
        answer["sequence"] = json::parse(text);
        EXPECT_FALSE(check_sent_message(answer, std::nullopt).has_value()) << text;
    }
}

}  // namespace
}  // namespace orvek::testing
