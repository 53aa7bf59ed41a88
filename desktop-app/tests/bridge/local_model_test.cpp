// The local model operations against the fake runtime: the requests they
// make, the model report read and written afresh, the catalogue checks, and
// the provider's key that never reaches the page.

#include "bridge/local_model.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "bridge_test_support.hpp"

namespace orvek::testing {
namespace {

using namespace std::chrono_literals;

// Shared by the report's "manual" member and its expected form. The null model shows that a
// provider is valid without one.
const json kProvider = {{"source", "desktop"},
                        {"format", "anthropic"},
                        {"base_url", "https://models.example"},
                        {"model", nullptr}};

// Built anew on each call, so a test can change or erase members without touching the copy it
// compares with.
json report() {
    return {{"env_file", "/home/p/.config/quendral/model.env"},
            {"default_model", "m-1"},
            {"manual", kProvider},
            {"provider", nullptr},
            {"status", "connected"}};
}

// The list starts as an array and not as a null value, so no models at all still gives
// {"models":[]}, which the check accepts.
json catalogue(std::vector<std::pair<std::string, std::string>> models) {
    json list = json::array();
    for (auto& [id, name] : models) list.push_back({{"id", id}, {"name", name}});
    return {{"models", std::move(list)}};
}

// What reached the page, failures included, as one text to search.
std::string shown(const OpResult& answer) { return answer ? answer->dump() : answer.error().code; }

// Signs in before each test and keeps the resulting revision, which every request built here
// carries. Tests set the runtime's answers with serve(), send a request through call(), and look
// at the result or at what sent() recorded.
class LocalModel : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        // Comes after the base class's SetUp, since signing in works on the fixture prepared
        // there.
        revision_ = sign_in();
    }
    // Adds "snapshot" after op() has built the request, so the flag sits beside the operation's
    // own members. It is true unless a test says otherwise.
    json request(std::string_view name, json members = json::object(), bool snapshot = true) const {
        json made = op(name, revision_, std::move(members));
        made["snapshot"] = snapshot;
        return made;
    }
    // No key leaves the "key" member out altogether, while an empty key is sent as "key":"". The
    // two are different inputs and TheKeyNeverReachesThePage tries both.
    json list_request(std::optional<std::string> key) const {
        json connection = {{"format", "openai"}, {"base_url", "https://models.example/v1"}};
        if (key) connection["key"] = *key;
        return request("list_local_models", {{"connection", connection}});
    }
    std::string revision_;
};

// Runs each operation once and compares the method, the target and the exact body of the request
// it makes. The expected bodies list their members in ascending order because the JSON library
// keeps object members sorted by name, whatever order the request gave them in.
TEST_F(LocalModel, EachOperationMakesItsRequestLive) {
    // The unknown member shows that an operation still succeeds when the runtime reports more than
    // is understood.
    json noisy = report();
    noisy["secret_path"] = "/tmp/x";
    serve(
        {route("*", "/local/v1/model", {json_answer(noisy)}),
         route("POST", "/local/v1/model/check", {json_answer(noisy)}),
         route("POST", "/local/v1/model/catalog", {json_answer(catalogue({{"m-1", "Model 1"}}))})});
    struct Case {
        json request;
        std::string method;
        std::string target;
        std::string body;
    };
    const Case cases[] = {
        {request("local_model"), "GET", "/local/v1/model", ""},
        {request("save_local_model", {{"settings", {{"model", "m-2"}, {"manual", nullptr}}}}),
         "PUT", "/local/v1/model", R"({"manual":null,"model":"m-2"})"},
        {request(
             "save_local_model",
             {{"settings",
               {{"model", nullptr},
                {"manual", {{"format", "anthropic"}, {"base_url", "https://a"}, {"key", "k"}}}}}}),
         "PUT", "/local/v1/model",
         R"({"manual":{"base_url":"https://a","format":"anthropic","key":"k"},"model":null})"},
        {request("check_local_model"), "POST", "/local/v1/model/check", ""},
        {list_request(std::nullopt), "POST", "/local/v1/model/catalog",
         R"({"base_url":"https://models.example/v1","format":"openai"})"},
        {list_request("sk-1"), "POST", "/local/v1/model/catalog",
         R"({"base_url":"https://models.example/v1","format":"openai","key":"sk-1"})"},
    };
    // sent() keeps growing through the loop, so one more entry than before means that the
    // operation made exactly one request.
    std::size_t seen = 0;
    for (const auto& c : cases) {
        EXPECT_TRUE(call(c.request).has_value()) << c.request.dump();
        const auto requests = sent();
        // An assertion that stops the test, because back() below would otherwise look at an
        // earlier case's request or at an empty list.
        ASSERT_EQ(requests.size(), seen + 1) << c.request.dump();
        seen = requests.size();
        const auto& made = requests.back();
        EXPECT_EQ(made.method, c.method) << c.request.dump();
        EXPECT_EQ(made.target, c.target) << c.request.dump();
        EXPECT_EQ(made.body, c.body) << c.request.dump();
        // The requests carry "snapshot": true, and even so none of them may be sent as a local
        // read.
        EXPECT_FALSE(is_local_read(made)) << c.request.dump();
        // Header names are compared as they are recorded, in lower case. The PUT and the POSTs
        // must go without this header too.
        for (const auto& header : made.headers) EXPECT_NE(header.first, "idempotency-key");
    }
}

// Each case serves one report and states what the page gets: a report holding known members only,
// or a 502 when a required member is missing or has a value outside the known set.
TEST_F(LocalModel, TheReportIsReadAndWrittenAfresh) {
    struct Case {
        std::string what;
        json answer;
        std::optional<json> shown;  // none: 502 "invalid_response"
    };
    json noisy = report();
    // One unknown member at the top and one inside "manual", so dropping them has to work at both
    // levels.
    noisy["unknown"] = {1, 2};
    noisy["manual"]["extra"] = "dropped";
    // Null and absent are different: a null default model is passed on as null, while the report
    // without that member is refused.
    json nulls = report();
    nulls["default_model"] = nullptr;
    nulls["manual"] = nullptr;
    json no_default = report();
    no_default.erase("default_model");
    json unknown_status = report();
    unknown_status["status"] = "great";
    json unknown_source = report();
    // The provider inside the report is checked too, and one unknown source there refuses the
    // whole report instead of just dropping "manual".
    unknown_source["manual"]["source"] = "cloud";
    json no_env_file = report();
    no_env_file.erase("env_file");
    const std::vector<Case> cases = {
        {"complete", report(), report()},
        {"unknown members dropped", noisy, report()},
        {"nulls kept", nulls, nulls},
        {"no default model", no_default, std::nullopt},
        {"no env file", no_env_file, std::nullopt},
        {"unknown status", unknown_status, std::nullopt},
        {"unknown provider source", unknown_source, std::nullopt},
        {"not an object", json::array(), std::nullopt},
        {"null", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // The route is set again for each case, so the next call meets that case's answer.
        serve({route("GET", "/local/v1/model", {json_answer(c.answer)})});
        const auto answer = call(request("local_model"));
        if (c.shown) {
            EXPECT_EQ(answer.value(), *c.shown) << c.what;
        } else {
            EXPECT_EQ(answer.error(), error(502, "invalid_response")) << c.what;
        }
    }
    // Members come out in ascending order.
    serve({route("GET", "/local/v1/model", {json_answer(noisy)})});
    // Compares the text and not the parsed value, which fixes the order of members and shows that
    // neither extra member survives.
    EXPECT_EQ(call(request("local_model")).value().dump(),
              R"({"default_model":"m-1","env_file":"/home/p/.config/quendral/model.env",)"
              R"("manual":{"base_url":"https://models.example","format":"anthropic","model":null,)"
              R"("source":"desktop"},"provider":null,"status":"connected"})");
}

// The status and the code both come through as the runtime gave them. The "*" route answers the
// GET and the PUT, so reading and saving show the same 409, while the check has its own route and
// 503.
TEST_F(LocalModel, FailuresPassUnchanged) {
    serve({route("*", "/local/v1/model", {failure_answer(409, "model_locked")}),
           route("POST", "/local/v1/model/check", {failure_answer(503, "provider_unreachable")})});
    EXPECT_EQ(call(request("local_model")).error(), error(409, "model_locked"));
    EXPECT_EQ(
        call(request("save_local_model", {{"settings", {{"model", "m"}, {"manual", nullptr}}}}))
            .error(),
        error(409, "model_locked"));
    EXPECT_EQ(call(request("check_local_model")).error(), error(503, "provider_unreachable"));
}

// The answer is built from the checked fields only: "next" at the top and "owned_by" in a model
// both vanish. The models keep their order, and the blanks around "  Spaced  " stay, since a name
// is checked but not trimmed.
TEST_F(LocalModel, TheCatalogueIsCheckedAndRewritten) {
    json noisy = catalogue({{"gpt-x", "GPT X"}, {"a/b:c_d.e", "  Spaced  "}});
    noisy["next"] = "dropped";
    noisy["models"][0]["owned_by"] = "dropped";
    serve({route("POST", "/local/v1/model/catalog", {json_answer(noisy)})});
    const auto answer = call(list_request("sk-secret"));
    EXPECT_EQ(
        answer.value().dump(),
        R"({"models":[{"id":"gpt-x","name":"GPT X"},{"id":"a/b:c_d.e","name":"  Spaced  "}]})");
}

// A catalogue that repeats the key in a name or an id is refused as a whole with a 502. The text
// is not masked, so nothing of that answer is shown.
TEST_F(LocalModel, TheKeyNeverReachesThePage) {
    const std::string key = "sk-secret";
    serve({route("POST", "/local/v1/model/catalog",
                 {json_answer(catalogue({{"m-1", "uses sk-secret"}}))})});
    auto answer = call(list_request(key));
    EXPECT_EQ(answer.error(), error(502, "invalid_response"));
    // Searches what the page receives, here the error's code, since a failed answer has no body to
    // dump.
    EXPECT_EQ(shown(answer).find(key), std::string::npos);
    // The key went to the runtime, which needs it.
    EXPECT_NE(sent().back().body.find(key), std::string::npos);

    serve({route("POST", "/local/v1/model/catalog",
                 {json_answer(catalogue({{"sk-secret-model", "Model"}}))})});
    EXPECT_EQ(call(list_request(key)).error(), error(502, "invalid_response"));

    // Without a key, or with an empty one, there is nothing to hide.
    serve({route("POST", "/local/v1/model/catalog",
                 {json_answer(catalogue({{"m-1", "uses sk-secret"}}))})});
    EXPECT_TRUE(call(list_request(std::nullopt)).has_value());
    // An empty text is found inside every text, so a plain search for an empty key would refuse
    // each catalogue. It has to count as no key.
    EXPECT_TRUE(call(list_request("")).has_value());

    // A failure whose code would carry the key keeps its status only.
    serve({route("POST", "/local/v1/model/catalog", {failure_answer(401, "bad_key_abc123")})});
    // The code "bad_key_abc123" contains this key, so "request_failed" takes its place while the
    // 401 stays.
    answer = call(list_request("abc123"));
    EXPECT_EQ(answer.error(), error(401, "request_failed"));
    // The same failure with a key that the code does not contain passes unchanged, so the
    // replacement depends on the key and not on the status.
    EXPECT_EQ(call(list_request("other")).error(), error(401, "bad_key_abc123"));
}

// Calls the check directly, without the runtime or a signed-in page, so each row tests the
// catalogue rules alone.
TEST(ModelCatalogCheck, EveryModelPassesEveryRule) {
    struct Case {
        std::string what;
        json catalogue;
        std::optional<std::string> key;
        bool accepted;
    };
    std::vector<std::pair<std::string, std::string>> most;
    // The ids run from m0 to m4999, and the extra "m-last" is new as well. The 5,001 models are
    // therefore refused for their number and not for a repeated id.
    for (int i = 0; i < 5000; ++i) most.emplace_back("m" + std::to_string(i), "Model");
    auto too_many = most;
    too_many.emplace_back("m-last", "Model");
    // Accepted rows come first, refused ones after the blank line, with limits tried on both
    // sides: 192 and 193 bytes for an id, 256 and 257 for a name. The name of 255 letters between
    // two blanks is 257 bytes and is refused, so the length is taken before any trimming. A model
    // may also come as a list of id and name in that order.
    const std::vector<Case> cases = {
        {"no models", catalogue({}), std::nullopt, true},
        {"5,000 models", catalogue(most), std::nullopt, true},
        {"id of 192 bytes", catalogue({{std::string(192, 'i'), "n"}}), std::nullopt, true},
        {"name of 256 bytes", catalogue({{"i", std::string(256, 'n')}}), std::nullopt, true},
        {"name of non-Latin letters", catalogue({{"i", "\u6a21\u578b"}}), std::nullopt, true},
        {"key held by neither", catalogue({{"i", "n"}}), "secret", true},
        {"positional models", json{{"models", json::array({json::array({"i", "n"})})}},
         std::nullopt, true},

        {"5,001 models", catalogue(too_many), std::nullopt, false},
        {"id of 193 bytes", catalogue({{std::string(193, 'i'), "n"}}), std::nullopt, false},
        {"empty id", catalogue({{"", "n"}}), std::nullopt, false},
        {"id starting with -", catalogue({{"-i", "n"}}), std::nullopt, false},
        {"id starting with .", catalogue({{".i", "n"}}), std::nullopt, false},
        {"id with a blank", catalogue({{"a b", "n"}}), std::nullopt, false},
        {"id with a non-ASCII letter", catalogue({{"caf\u00e9", "n"}}), std::nullopt, false},
        {"name of blanks only", catalogue({{"i", " \u3000 "}}), std::nullopt, false},
        {"empty name", catalogue({{"i", ""}}), std::nullopt, false},
        {"name of 257 bytes", catalogue({{"i", std::string(257, 'n')}}), std::nullopt, false},
        {"name of 257 bytes with blanks", catalogue({{"i", " " + std::string(255, 'n') + " "}}),
         std::nullopt, false},
        {"name with a tab", catalogue({{"i", "a\tb"}}), std::nullopt, false},
        {"name with U+0085", catalogue({{"i", "a\u0085b"}}), std::nullopt, false},
        {"name with U+007F", catalogue({{"i", "a\u007fb"}}), std::nullopt, false},
        {"same id twice", catalogue({{"i", "a"}, {"j", "b"}, {"i", "c"}}), std::nullopt, false},
        {"key inside the id", catalogue({{"x-secret-y", "n"}}), "secret", false},
        {"key inside the name", catalogue({{"i", "my secret"}}), "secret", false},
        {"no models member", json::object(), std::nullopt, false},
        {"models not a list", json{{"models", "all"}}, std::nullopt, false},
        {"model without name", json{{"models", json::array({{{"id", "i"}}})}}, std::nullopt, false},
        {"name not a text", json{{"models", json::array({{{"id", "i"}, {"name", 1}}})}},
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The view points into the case's own string, which outlives the call. A case without a
        // key passes none, and the search for it is left out.
        const auto checked = normalize_model_catalog(
            c.catalogue, c.key ? std::optional<std::string_view>(*c.key) : std::nullopt);
        if (c.accepted) {
            EXPECT_TRUE(checked.has_value()) << c.what;
        } else {
            // One bad model refuses the whole catalogue; it is not skipped so that the rest can be
            // shown.
            EXPECT_EQ(checked.error(), error(502, "invalid_response")) << c.what;
        }
    }
    // Ids differing only in case are different models.
    EXPECT_TRUE(normalize_model_catalog(catalogue({{"a", "n"}, {"A", "n"}}), std::nullopt));
}

// Every answer takes 400 ms, four times the ordinary limit of 100 ms and far below the 20 s of the
// two long routes. The result then shows which limit each operation ran under.
TEST_F(LocalModel, TheLongRoutesGetTheirOwnTimeLimit) {
    // The answers come after the ordinary limit, well within the long ones.
    desktop_->config.limits.ordinary = 100ms;
    desktop_->config.limits.model_check = 20s;
    desktop_->config.limits.model_catalog = 20s;
    // Wraps an ordinary answer and delays it, so that only the time differs from the answers in
    // the other tests.
    auto late = [](json body) {
        fake::Answer answer = json_answer(std::move(body));
        answer.delay = 400ms;
        return answer;
    };
    serve({route("POST", "/local/v1/model/check", {late(report())}),
           route("POST", "/local/v1/model/catalog", {late(catalogue({{"i", "n"}}))}),
           route("GET", "/local/v1/model", {late(report())})});
    EXPECT_TRUE(call(request("check_local_model")).has_value());
    EXPECT_TRUE(call(list_request(std::nullopt)).has_value());
    // The plain read has the ordinary limit, gives up before its answer arrives and reports the
    // runtime as unavailable.
    EXPECT_EQ(call(request("local_model")).error(), error(503, "daemon_unavailable"));
}

}  // namespace
}  // namespace orvek::testing
