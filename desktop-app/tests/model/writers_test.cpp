/*
 * Checks the JSON text that the model writers produce, and how it fits with the matching readers.
 * Fixed records go through a writer and are dumped, and the text is compared byte for byte, so a
 * change of member name, order or null handling shows up. Further tests look at what text alone
 * can't show: the stored number type, what survives reading and writing again, and whether array
 * elements are copied or moved. The tests share no state and can run in any order.
 */
#include "model/writers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_test_support.hpp"

namespace orvek {
namespace {

using json = nlohmann::json;

using test::parse;

// Holds JSON that is already built, so the writers run while the table is being initialised and
// the loop only compares text.
struct WrittenCase {
    std::string name;
    json written;
    std::string text;
};

// Each writer's exact text: sorted members, null for absent values, unsigned
// numbers, wire names for enumerations.
TEST(Writers, WriteTheExactMembers) {
    // These two are reused in several rows. One has a model and the other has none, so both the
    // string and the null form of "model" are covered, alone and nested in a report.
    const ProviderInfo env{ProviderSource::Environment, ProviderFormat::Openai, "https://e", "m"};
    const ProviderInfo bare{ProviderSource::Agent, ProviderFormat::Anthropic, "u", std::nullopt};
    // Absent values don't all look alike. A missing model or manual provider is written as null,
    // but a manual provider's missing key drops the member, while an empty key stays as "key":"".
    // Zero, false and empty strings are written out too, so a writer must not treat them as
    // absent. Only object members are sorted: the catalogue given as b, a stays b, a. An empty
    // list must give [] because a default-constructed json would dump as null.
    const std::vector<WrittenCase> cases = {
        {"error reply", write_error_reply(make_error_reply(409, "session_changed")),
         R"({"code":"session_changed","status":409})"},
        {"error reply limits", write_error_reply(make_error_reply(65535, "")),
         R"({"code":"","status":65535})"},
        {"manual provider without key",
         write_manual_provider(ManualProvider{ProviderFormat::Openai, "u", std::nullopt}),
         R"({"base_url":"u","format":"openai"})"},
        {"manual provider with empty key",
         write_manual_provider(ManualProvider{ProviderFormat::Anthropic, "u", ""}),
         R"({"base_url":"u","format":"anthropic","key":""})"},
        {"model update, automatic", write_model_update(ModelUpdate{}),
         R"({"manual":null,"model":null})"},
        {"model update, manual",
         write_model_update(ModelUpdate{"gpt", ManualProvider{ProviderFormat::Openai, "u", "k"}}),
         R"({"manual":{"base_url":"u","format":"openai","key":"k"},"model":"gpt"})"},
        {"provider info", write_provider_info(env),
         R"({"base_url":"https://e","format":"openai","model":"m","source":"environment"})"},
        {"provider info without model", write_provider_info(bare),
         R"({"base_url":"u","format":"anthropic","model":null,"source":"agent"})"},
        {"model report, nothing configured",
         write_model_report(
             ModelReport{"e", std::nullopt, std::nullopt, std::nullopt, ModelStatus::ModelMissing}),
         R"({"default_model":null,"env_file":"e","manual":null,"provider":null,)"
         R"("status":"model_missing"})"},
        {"model report",
         write_model_report(ModelReport{"e", "d", bare, env, ModelStatus::Connected}),
         R"({"default_model":"d","env_file":"e",)"
         R"("manual":{"base_url":"u","format":"anthropic","model":null,"source":"agent"},)"
         R"("provider":{"base_url":"https://e","format":"openai","model":"m",)"
         R"("source":"environment"},"status":"connected"})"},
        {"empty catalogue", write_model_catalog(ModelCatalog{}), R"({"models":[]})"},
        {"catalogue", write_model_catalog(ModelCatalog{{{"b", "B"}, {"a", "A"}}}),
         R"({"models":[{"id":"b","name":"B"},{"id":"a","name":"A"}]})"},
        {"agent settings, zero and false",
         write_agent_settings(
             AgentSettings{"n", "", NewMessages::TopicPolicy, ReplyPolicy::Automatic, false, 0}),
         R"({"contextMessages":0,"introduction":"","lazyLoading":false,"name":"n",)"
         R"("newMessages":"topic-policy","replyPolicy":"automatic"})"},
        {"agent settings",
         write_agent_settings(
             AgentSettings{"n", "hi", NewMessages::DirectOnly, ReplyPolicy::Disabled, true, 255}),
         R"({"contextMessages":255,"introduction":"hi","lazyLoading":true,"name":"n",)"
         R"("newMessages":"direct-only","replyPolicy":"disabled"})"},
        {"empty array", to_json_array(std::span<const json>{}), "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // dump() without arguments gives compact text, which is why the expected strings have no
        // spaces between tokens.
        EXPECT_EQ(c.written.dump(), c.text);
    }
}

// The text comparison can't catch this, since 503 prints the same whether it is stored signed or
// unsigned. The stored type has to be queried directly.
TEST(Writers, NumbersAreUnsignedIntegers) {
    const json reply = write_error_reply(make_error_reply(503, "daemon_unavailable"));
    EXPECT_TRUE(reply["status"].is_number_unsigned());
    const json settings = write_agent_settings(AgentSettings{});
    EXPECT_TRUE(settings["contextMessages"].is_number_unsigned());
}

// Members unknown to the record, such as the provider's key, "debug", "context" and "next", are
// lost on reading and so can't leak into the written text. The status also changes shape: the
// object {"unverified": null} is accepted and goes out as the plain string "unverified".
TEST(Writers, AReadAnswerComesBackWithoutTheMembersTheReaderIgnores) {
    auto report = read_model_report(parse(R"({"env_file": "e", "default_model": null,
        "manual": {"source": "file", "format": "openai", "base_url": "u", "model": "m",
                   "key": "secret"},
        "provider": null, "status": {"unverified": null}, "debug": {"token": "t"}})"));
    // Stops the test here on a failed read, because the next statement dereferences the result.
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(write_model_report(*report).dump(),
              R"({"default_model":null,"env_file":"e",)"
              R"("manual":{"base_url":"u","format":"openai","model":"m","source":"file"},)"
              R"("provider":null,"status":"unverified"})");

    auto catalog = read_model_catalog(parse(R"({"models": [{"id": "a", "name": "A",
        "context": 8192}], "next": "x"})"));
    ASSERT_TRUE(catalog.has_value()) << catalog.error();
    EXPECT_EQ(write_model_catalog(*catalog).dump(), R"({"models":[{"id":"a","name":"A"}]})");
}

// The records mix set and absent optionals. The manual provider's key is the delicate one: the
// writer omits it, and the reader must turn the missing member back into nullopt, not into an
// empty string.
TEST(Writers, WrittenRecordsReadBackTheSame) {
    const ModelReport report{
        "e", "d",
        ProviderInfo{ProviderSource::Desktop, ProviderFormat::Anthropic, "u", std::nullopt},
        std::nullopt, ModelStatus::Unavailable};
    EXPECT_EQ(read_model_report(write_model_report(report)), report);
    const ManualProvider manual{ProviderFormat::Anthropic, "u", std::nullopt};
    EXPECT_EQ(read_manual_provider(write_manual_provider(manual)), manual);
    const AgentSettings settings{"n", "i", NewMessages::DirectOnly, ReplyPolicy::Disabled, true, 7};
    EXPECT_EQ(read_agent_settings(write_agent_settings(settings)), settings);
}

// An lvalue vector is only borrowed and keeps its elements, while an rvalue vector gives its
// elements up to the array.
TEST(ToJsonArray, KeepsTheOrderAndCopiesOrMoves) {
    const std::vector<json> borrowed = {json(1u), json("a"), json(), parse(R"({"b":[true]})")};
    const json copied = to_json_array(borrowed);
    EXPECT_EQ(copied.dump(), R"([1,"a",null,{"b":[true]}])");
    EXPECT_EQ(borrowed.size(), 4u);

    std::vector<json> handed = {json("a text long enough to live on the heap, not inline")};
    // The address must be taken before the move. get_ref is needed because get would return a copy
    // of the string with a buffer of its own.
    const char* storage = handed[0].get_ref<const std::string&>().data();
    const json moved = to_json_array(std::move(handed));
    // An equal address proves the move: a copied string would have been given its own buffer while
    // the source still held this one.
    EXPECT_EQ(moved[0].get_ref<const std::string&>().data(), storage);
}

}  // namespace
}  // namespace orvek
