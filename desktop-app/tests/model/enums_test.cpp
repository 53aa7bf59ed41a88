/*
 * Checks how enum values pass to and from JSON. Writing gives the bare wire name, while reading
 * takes that name or an object with the name as its single key. There are two readers, one for
 * requests and one for answers, and they differ in which payload they accept under that key. Round
 * trips walk the name tables, and the other tests hold literal spellings and whole refusal texts,
 * so a changed name or wording fails here.
 */
#include "model/enums.hpp"

#include <gtest/gtest.h>

#include <string>

#include "model_test_support.hpp"

namespace orvek {
namespace {

using json = nlohmann::json;

using test::parse;

// The table index is cast straight to E, so the enumerators must count up from 0 in the order of
// their wire names, without gaps. Both readers must give back the value that was written.
template <WireEnum E>
void expect_round_trip() {
    constexpr auto& names = EnumWireNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto value = static_cast<E>(i);
        const json written = write_enum(value);
        EXPECT_EQ(written, json(std::string(names[i])));
        EXPECT_EQ(read_request_enum<E>(written).value(), value) << names[i];
        EXPECT_EQ(read_answer_enum<E>(written).value(), value) << names[i];
    }
}

TEST(Enumerations, EveryValueWrittenReadsBack) {
    expect_round_trip<HelpTarget>();
    expect_round_trip<DiscussionView>();
    expect_round_trip<Visibility>();
    expect_round_trip<RoomKind>();
    expect_round_trip<NewMessages>();
    expect_round_trip<ReplyPolicy>();
    expect_round_trip<ProviderFormat>();
    expect_round_trip<ProviderSource>();
    expect_round_trip<ModelStatus>();
}

// The round trip takes its values from table positions and never mentions an enumerator, so these
// literals are what ties an enumerator to its text. Separators belong to the single name:
// topic-policy has a hyphen, model_missing an underscore.
TEST(Enumerations, WireNamesInOrder) {
    EXPECT_EQ(write_enum(DiscussionView::Unplaced), json("unplaced"));
    EXPECT_EQ(write_enum(NewMessages::TopicPolicy), json("topic-policy"));
    EXPECT_EQ(write_enum(ModelStatus::ModelMissing), json("model_missing"));
    EXPECT_EQ(write_enum(HelpTarget::AgentCliSetup), json("agent_cli_setup"));
    EXPECT_EQ(write_visibility(Visibility::Unlisted), json("unlisted"));
    EXPECT_EQ(write_enum(ProviderSource::Agent), json("agent"));
}

TEST(Enumerations, AcceptedForms) {
    EXPECT_EQ(read_request_enum<DiscussionView>(parse(R"("receipt")")).value(),
              DiscussionView::Receipt);
    // A request may give null or an empty object as the payload of a name; the answer reader is
    // tried with null here and refuses the empty object in AnswerSideWantsNullPayload.
    EXPECT_EQ(read_request_enum<RoomKind>(parse(R"({"dm": null})")).value(), RoomKind::Dm);
    EXPECT_EQ(read_request_enum<RoomKind>(parse(R"({"dm": {}})")).value(), RoomKind::Dm);
    EXPECT_EQ(read_answer_enum<ProviderFormat>(parse(R"({"openai": null})")).value(),
              ProviderFormat::Openai);
    EXPECT_EQ(read_answer_enum<ModelStatus>(parse(R"({"connected": null})")).value(),
              ModelStatus::Connected);
}

TEST(Enumerations, RequestSideRefusals) {
    // The cases show the order of the checks. An object must have exactly one key, then the key
    // must be a known name, and then comes the payload: {"room": 1} is refused for its name, not
    // for the 1. An empty array does not pass for an empty object, and names match without
    // trimming or case folding.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"topic": 1})", "invalid type: integer `1`, expected unit"},
        {R"({"topic": []})", "invalid type: sequence, expected unit"},
        {R"({"topic": {"a": null}})", "invalid type: map, expected unit"},
        {R"({"room": 1})", "unknown variant `room`, expected `topic` or `dm`"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"topic": null, "dm": null})", "invalid value: map, expected map with a single key"},
        {"0", "invalid type: integer `0`, expected string or map"},
        {"null", "invalid type: null, expected string or map"},
        {"true", "invalid type: boolean `true`, expected string or map"},
        {"1.5", "invalid type: floating point `1.5`, expected string or map"},
        {R"(["topic"])", "invalid type: sequence, expected string or map"},
        {R"("Topic")", "unknown variant `Topic`, expected `topic` or `dm`"},
        {R"("topic ")", "unknown variant `topic `, expected `topic` or `dm`"},
        {R"("")", "unknown variant ``, expected `topic` or `dm`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_request_enum<RoomKind>(parse(c.text)).error(), c.message) << c.text;
    }
    // The explicit length 6 keeps the NUL in the text. Without it the string would end at the NUL
    // and become the valid name topic.
    EXPECT_EQ(read_request_enum<RoomKind>(json(std::string("topic\0", 6))).error(),
              "unknown variant `topic" + std::string(1, '\0') + "`, expected `topic` or `dm`");
}

TEST(Enumerations, AnswerSideWantsNullPayload) {
    EXPECT_EQ(read_answer_enum<ProviderFormat>(parse(R"({"openai": {}})")).error(),
              "invalid type: map, expected unit");
    EXPECT_EQ(read_answer_enum<ModelStatus>(parse(R"({"connected": 1})")).error(),
              "invalid type: integer `1`, expected unit");
}

TEST(Enumerations, UnknownNameListsEveryWireName) {
    // Differs from the wire name public in its first letter only, so the Visibility check below
    // also shows that case counts.
    const json bad = json("Public");
    EXPECT_EQ(read_request_enum<HelpTarget>(bad).error(),
              "unknown variant `Public`, expected `contacts` or `agent_cli_setup`");
    EXPECT_EQ(read_request_enum<DiscussionView>(bad).error(),
              "unknown variant `Public`, expected one of `posts`, `thread`, `unread`, `unplaced`, "
              "`receipt`");
    EXPECT_EQ(read_request_enum<Visibility>(bad).error(),
              "unknown variant `Public`, expected one of `public`, `private`, `unlisted`");
    // The underscore form is unknown here because this enum spells the name with a hyphen.
    EXPECT_EQ(read_request_enum<NewMessages>(json("topic_policy")).error(),
              "unknown variant `topic_policy`, expected `topic-policy` or `direct-only`");
    EXPECT_EQ(read_request_enum<ReplyPolicy>(bad).error(),
              "unknown variant `Public`, expected `automatic` or `disabled`");
    EXPECT_EQ(read_request_enum<ProviderFormat>(bad).error(),
              "unknown variant `Public`, expected `openai` or `anthropic`");
    EXPECT_EQ(
        read_answer_enum<ProviderSource>(bad).error(),
        "unknown variant `Public`, expected one of `environment`, `file`, `desktop`, `agent`");
    EXPECT_EQ(read_answer_enum<ModelStatus>(json("Connected")).error(),
              "unknown variant `Connected`, expected one of `missing`, `model_missing`, `invalid`, "
              "`unverified`, `connected`, `rejected`, `unavailable`");
}

}  // namespace
}  // namespace orvek
