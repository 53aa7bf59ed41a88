// Topic discussion reads against the fake runtime: which parameters each
// view takes, the bounds and keys, the order of the query pairs, and that a
// discussion is always read live.

#include <gtest/gtest.h>

#include "bridge_test_support.hpp"

namespace orvek::testing {
namespace {

const std::string kBound = "Ab09-_zZ";

class TopicDiscussion : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        revision_ = sign_in();
        serve({route("GET", "/v1/topics/" + kTopic + "/discussion", {json_answer(kAnswer)})});
    }

    json request(json members, bool snapshot = false) const {
        members["id"] = members.value("id", kTopic);
        json made = op("topic_discussion", revision_, std::move(members));
        made["snapshot"] = snapshot;
        return made;
    }

    const json kAnswer = {{"posts", json::array()}, {"extra", {{"kept", true}}}};
    std::string revision_;
};

TEST_F(TopicDiscussion, EachViewTakesItsOwnParameters) {
    struct Case {
        json members;
        std::string query;  // empty: refused with 400 and nothing sent
    };
    const std::string bound_256(256, 'b');
    const std::vector<Case> cases = {
        {{{"view", "posts"}}, "view=posts"},
        {{{"view", "posts"}, {"after", kBound}}, "view=posts&after=" + kBound},
        {{{"view", "posts"}, {"before", bound_256}}, "view=posts&before=" + bound_256},
        {{{"view", "thread"}, {"message_id", kMsg}}, "view=thread&message_id=" + kMsg},
        {{{"view", "thread"}, {"before", kBound}, {"message_id", kMsg}},
         "view=thread&message_id=" + kMsg + "&before=" + kBound},
        {{{"view", "thread"}, {"after", kBound}, {"message_id", kMsg}},
         "view=thread&message_id=" + kMsg + "&after=" + kBound},
        {{{"view", "unread"}, {"before", kBound}}, "view=unread&before=" + kBound},
        {{{"view", "unplaced"}}, "view=unplaced"},
        {{{"view", "unplaced"}, {"after", kBound}}, "view=unplaced&after=" + kBound},
        {{{"view", "receipt"}, {"key", kKey}}, "view=receipt&key=" + kKey},

        {{{"view", "posts"}, {"before", kBound}, {"after", kBound}}, ""},
        {{{"view", "thread"}, {"before", kBound}, {"after", kBound}, {"message_id", kMsg}}, ""},
        {{{"view", "posts"}, {"message_id", kMsg}}, ""},
        {{{"view", "posts"}, {"key", kKey}}, ""},
        {{{"view", "thread"}}, ""},
        {{{"view", "thread"}, {"message_id", kMsg}, {"key", kKey}}, ""},
        {{{"view", "unread"}, {"key", kKey}}, ""},
        {{{"view", "unread"}, {"message_id", kMsg}}, ""},
        {{{"view", "unplaced"}, {"key", kKey}}, ""},
        {{{"view", "receipt"}}, ""},
        {{{"view", "receipt"}, {"key", kKey}, {"before", kBound}}, ""},
        {{{"view", "receipt"}, {"key", kKey}, {"after", kBound}}, ""},
        {{{"view", "receipt"}, {"key", kKey}, {"message_id", kMsg}}, ""},
    };
    std::size_t seen = 0;
    for (const auto& c : cases) {
        const json made = request(c.members);
        const auto answer = call(made);
        const auto requests = sent();
        if (c.query.empty()) {
            EXPECT_EQ(answer.error(), error(400, "invalid_request")) << made.dump();
            EXPECT_EQ(requests.size(), seen) << made.dump();
            continue;
        }
        EXPECT_EQ(answer.value(), kAnswer) << made.dump();
        ASSERT_EQ(requests.size(), seen + 1) << made.dump();
        seen = requests.size();
        EXPECT_EQ(requests.back().method, "GET");
        EXPECT_EQ(requests.back().target, "/v1/topics/" + kTopic + "/discussion?" + c.query)
            << made.dump();
        EXPECT_EQ(requests.back().body, "");
    }
}

TEST_F(TopicDiscussion, MalformedValuesAreRefused) {
    const std::vector<json> refused = {
        {{"view", "posts"}, {"before", std::string(257, 'b')}},
        {{"view", "posts"}, {"before", ""}},
        {{"view", "posts"}, {"before", "a.b"}},
        {{"view", "posts"}, {"after", "a b"}},
        {{"view", "posts"}, {"after", "a%2Eb"}},
        {{"view", "posts"}, {"after", "caf\u00e9"}},
        {{"view", "thread"}, {"message_id", kConv}},
        {{"view", "thread"}, {"message_id", "msg_" + std::string(32, 'A')}},
        {{"view", "receipt"}, {"key", "msg_" + kHex}},
        {{"view", "receipt"}, {"key", "00112233445566778899AABBCCDDEEFF"}},
        {{"view", "receipt"}, {"key", kKey + "0"}},
        // The topic id is tested last, and still refuses an otherwise valid
        // request.
        {{"view", "thread"}, {"message_id", kMsg}, {"id", kConv}},
        {{"view", "posts"}, {"id", "topic_" + kHex.substr(1)}},
    };
    for (const json& members : refused) {
        EXPECT_EQ(call(request(members)).error(), error(400, "invalid_request")) << members.dump();
    }
    EXPECT_EQ(runtime_->connections(), 0U);
}

TEST_F(TopicDiscussion, IsReadLiveEvenWithSnapshot) {
    ASSERT_TRUE(call(request({{"view", "posts"}}, true)).has_value());
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_FALSE(is_local_read(requests[0]));
    EXPECT_TRUE(has_header(requests[0], "authorization", "Bearer hmn1_bridge-test-token"));
    for (const auto& header : requests[0].headers) EXPECT_NE(header.first, "idempotency-key");
}

TEST_F(TopicDiscussion, FailuresPassUnchanged) {
    serve({route("GET", "/v1/topics/" + kTopic + "/discussion",
                 {failure_answer(404, "topic_not_found")})});
    EXPECT_EQ(call(request({{"view", "unread"}})).error(), error(404, "topic_not_found"));
}

}  // namespace
}  // namespace orvek::testing
