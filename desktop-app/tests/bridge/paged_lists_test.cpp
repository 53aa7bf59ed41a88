// Whole lists from paged answers: following cursors, the limits on pages,
// items and cursors, duplicate ids, and the devices' "subscription" strip.
// Every refusal is the whole list's.

#include <gtest/gtest.h>

#include "bridge_test_support.hpp"

namespace orvek::testing {
namespace {

json page(json items, bool has_more, std::optional<std::string> cursor = std::nullopt) {
    json body = {{"items", std::move(items)}, {"has_more", has_more}};
    if (cursor) body["next_cursor"] = *cursor;
    return body;
}

json item(std::string id, json extra = json::object()) {
    extra["id"] = std::move(id);
    return extra;
}

json items(std::string prefix, int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back(item(prefix + std::to_string(i)));
    return list;
}

class PagedLists : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        revision_ = sign_in();
    }

    // Pages of one list, answered in order to every request of its path.
    void serve_pages(std::string path, std::vector<json> pages) {
        std::vector<fake::Answer> answers;
        for (auto& body : pages) answers.push_back(json_answer(std::move(body)));
        serve({route("GET", std::move(path), std::move(answers))});
    }

    OpResult list(std::string_view name) { return call(op(name, revision_)); }

    std::vector<std::string> targets() const {
        std::vector<std::string> all;
        for (const auto& request : sent()) all.push_back(request.target);
        return all;
    }

    std::string revision_;
};

TEST_F(PagedLists, DevicesFollowTheCursorAndLoseTheirSubscription) {
    serve_pages(
        "/v1/agent/connections",
        {page({item("a", {{"subscription", {{"plan", "pro"}}}, {"name", "A"}})}, true, "x y&z"),
         page({item("b", {{"name", "B"}}), item("c", {{"subscription", nullptr}})}, false)});
    EXPECT_EQ(
        list("devices").value(),
        (json{{"has_more", false},
              {"items",
               {{{"id", "a"}, {"name", "A"}}, {{"id", "b"}, {"name", "B"}}, {{"id", "c"}}}}}));
    EXPECT_EQ(targets(),
              (std::vector<std::string>{"/v1/agent/connections?limit=100",
                                        "/v1/agent/connections?limit=100&cursor=x+y%26z"}));
}

TEST_F(PagedLists, OtherListsKeepTheSubscriptionMember) {
    const json topic = item("t1", {{"subscription", "all"}});
    serve_pages("/v1/topics", {page({topic}, false)});
    EXPECT_EQ(list("topics").value()["items"], json::array({topic}));
    serve_pages("/v1/friends", {page({topic}, false)});
    EXPECT_EQ(list("contacts").value()["items"], json::array({topic}));
}

TEST_F(PagedLists, TheNextPathIsAlwaysBuiltFromTheFirst) {
    serve_pages("/v1/dm", {page({item("1")}, true, "c=1&d"), page({item("2")}, true, "second"),
                           page({item("3")}, false, "ignored")});
    EXPECT_EQ(list("dms").value()["items"].size(), 3U);
    EXPECT_EQ(targets(),
              (std::vector<std::string>{"/v1/dm?limit=100", "/v1/dm?limit=100&cursor=c%3D1%26d",
                                        "/v1/dm?limit=100&cursor=second"}));
}

TEST_F(PagedLists, AnEmptyListIsAnEmptyAnswer) {
    serve_pages("/v1/friends", {page(json::array(), false)});
    EXPECT_EQ(list("contacts").value(), (json{{"has_more", false}, {"items", json::array()}}));
}

TEST_F(PagedLists, TwentyPagesAreTheLimit) {
    std::vector<json> pages;
    for (int i = 0; i < 19; ++i)
        pages.push_back(
            page(items("p" + std::to_string(i) + "-", 100), true, "c" + std::to_string(i)));
    pages.push_back(page(items("last-", 100), false));
    serve_pages("/v1/friends", pages);
    EXPECT_EQ(list("contacts").value()["items"].size(), 2000U);

    pages.back() = page(items("last-", 1), true, "more");
    serve_pages("/v1/friends", pages);
    EXPECT_EQ(list("contacts").error(), error(502, "invalid_response"));
}

TEST_F(PagedLists, MalformedPagesRefuseTheWholeList) {
    struct Case {
        std::string what;
        std::vector<json> pages;
    };
    const std::vector<Case> cases = {
        {"101 items", {page(items("i", 101), false)}},
        {"not a page", {json{{"items", json::array()}}}},
        {"items not an array", {json{{"items", "x"}, {"has_more", false}}}},
        {"item not an object", {page({item("a"), "b"}, false)}},
        {"item without id", {page({json{{"name", "x"}}}, false)}},
        {"numeric id", {page({json{{"id", 7}}}, false)}},
        {"null id", {page({json{{"id", nullptr}}}, false)}},
        {"same id on one page", {page({item("a"), item("a")}, false)}},
        {"same id on the first and third page",
         {page({item("a")}, true, "1"), page({item("b")}, true, "2"), page({item("a")}, false)}},
        {"more without cursor", {page({item("a")}, true)}},
        {"empty cursor", {page({item("a")}, true, "")}},
        {"cursor of 1025 bytes", {page({item("a")}, true, std::string(1025, 'c'))}},
        {"cursor repeated",
         {page({item("a")}, true, "again"), page({item("b")}, true, "again"),
          page({item("c")}, false)}},
        {"cursor not text",
         {json{{"items", json::array()}, {"has_more", true}, {"next_cursor", 5}}}},
    };
    for (const auto& c : cases) {
        serve_pages("/v1/agent/connections", c.pages);
        EXPECT_EQ(list("devices").error(), error(502, "invalid_response")) << c.what;
    }
}

TEST_F(PagedLists, EdgeValuesThatAreAccepted) {
    serve_pages("/v1/dm",
                {page(items("i", 100), true, std::string(1024, 'c')), page({item("")}, false)});
    const auto answer = list("dms");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->at("items").size(), 101U);
    EXPECT_EQ(targets().back(), "/v1/dm?limit=100&cursor=" + std::string(1024, 'c'));
}

TEST_F(PagedLists, AFailedPageIsTheAnswer) {
    fake::Route pages = route(
        "GET", "/v1/topics",
        {json_answer(page({item("a")}, true, "n")), failure_answer(503, "daemon_unavailable")});
    serve({pages});
    EXPECT_EQ(list("topics").error(), error(503, "daemon_unavailable"));

    // The session changing between pages stops the list.
    serve({route(
        "GET", "/v1/dm",
        {json_answer(page({item("a")}, true, "n")), json_answer(page({item("b")}, false))})});
    runtime_->on_request([this](const fake::RecordedRequest& request) {
        if (request.target == "/v1/dm?limit=100") {
            store_session(config_dir_, usable_session("hmn1_someone-else"));
        }
    });
    EXPECT_EQ(list("dms").error(), error(401, "session_changed"));
}

}  // namespace
}  // namespace orvek::testing
