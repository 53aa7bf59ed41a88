/*
 * Feeds JSON texts to read_request and compares either the whole Request or the exact refusal
 * text. A request carries an optional revision, a snapshot flag and an op that selects the
 * operation, whose own fields stand beside them in the same object. The tests go from that outer
 * level to operations with plain fields, then to those read as a strict body record, and last to
 * records nested under a key. Cases with several flaws at once also fix which check speaks first.
 */
#include "model/request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>

#include "model_test_support.hpp"

namespace orvek {
namespace {

using json = nlohmann::json;
using std::nullopt;

using test::parse;

// A text that is not JSON fails the test inside parse and is then read as null, so the tables must
// hold valid JSON even for refusals.
std::expected<Request, std::string> read(const std::string& text) {
    return read_request(parse(text));
}

// The expected Request is written as revision, snapshot and operation in that order; {"r", false,
// Operation::Unread{}} means revision "r" without a snapshot.
struct ReadCase {
    std::string text;
    Request expected;
};

struct RequestRefusal {
    std::string text;
    std::string message;
};

// ASSERT_TRUE returns from this helper only: the first text that is refused skips the rest of the
// table, but the calling test goes on. A request that reads but differs is reported and the loop
// continues. The assert must come first, since the request is dereferenced right after it.
void expect_reads(const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        const auto request = read(c.text);
        ASSERT_TRUE(request.has_value()) << c.text << ": " << request.error();
        EXPECT_EQ(*request, c.expected) << c.text;
    }
}

// The assert guards error(), which may not be called on a result that holds a value. As in
// expect_reads, its failure ends this table, while a wrong message lets the loop continue.
void expect_refusals(const std::vector<RequestRefusal>& cases) {
    for (const auto& c : cases) {
        const auto request = read(c.text);
        ASSERT_FALSE(request.has_value()) << c.text;
        EXPECT_EQ(request.error(), c.message) << c.text;
    }
}

// The order matters twice: refusals list the names in it, and a numeric op counts along it from 0.
// So session is 0, poll_login is 5, send is 21 and remove_agent is 32, which is why the refusal
// for 33 speaks of 33 indexes. Adding or moving an operation shifts the numbers used in the cases
// below.
const std::string all_operation_names =
    "`session`, `shell_ready`, `begin_login`, `open_login`, `open_help`, `poll_login`, "
    "`cancel_login`, `logout`, `sync`, `account`, `topics`, `dms`, `contacts`, `devices`, "
    "`unread`, "
    "`inbox`, `preparations`, `history`, `topic_discussion`, `publish_topic`, `mentions`, `send`, "
    "`start_dm`, `read`, `local_model`, `save_local_model`, `check_local_model`, "
    "`list_local_models`, "
    "`settings`, `workspace_access`, `save_settings`, `hide_agent`, `remove_agent`";

// The JSON form of full_agent_settings below; the two must be changed together, because the
// save_settings cases compare one with the other.
const std::string full_agent = R"({"name": "n", "introduction": "i", "newMessages": "direct-only",
    "replyPolicy": "disabled", "lazyLoading": true, "contextMessages": 12})";

AgentSettings full_agent_settings() {
    return AgentSettings{"n", "i", NewMessages::DirectOnly, ReplyPolicy::Disabled, true, 12};
}

TEST(ReadRequest, RevisionSnapshotAndTag) {
    // A missing or null revision gives nullopt, but an empty one is kept as "". A missing snapshot
    // means false. Operations without fields ignore other keys, even malformed ones: logout skips
    // its cursor, and check_local_model reads in spite of a broken settings object. A numeric op
    // picks by position, so 5 is poll_login and 32 with an id is remove_agent.
    expect_reads({
        {R"({"op": "session"})", {nullopt, false, Operation::Session{}}},
        {R"({"op": "sync", "revision": null, "snapshot": true})",
         {nullopt, true, Operation::Sync{}}},
        {R"({"op": "logout", "revision": "", "cursor": 7})", {"", false, Operation::Logout{}}},
        {R"({"op": "unread", "revision": "r1", "snapshot": false})",
         {"r1", false, Operation::Unread{}}},
        {R"({"op": 5})", {nullopt, false, Operation::PollLogin{}}},
        {R"({"op": 0})", {nullopt, false, Operation::Session{}}},
        {R"({"op": 32, "id": "a"})", {nullopt, false, Operation::RemoveAgent{"a"}}},
        // A repeated key counts with its last value.
        {R"({"op": "nothing", "op": "dms"})", {nullopt, false, Operation::Dms{}}},
        {R"({"op": "check_local_model", "settings": {"broken": true}, "id": 1})",
         {nullopt, false, Operation::CheckLocalModel{}}},
    });
}

TEST(ReadRequest, EveryWireNameAndNumberSelectsItsVariant) {
    // The lambda is called with a type tag for each operation, and Op is deduced from that tag. An
    // ASSERT inside returns from the lambda alone, so one failing operation does not stop the
    // others from being checked.
    for_each_operation([]<class Op>(std::type_identity<Op>) {
        // Only operations without fields can be read from an op and nothing else. For most others
        // the same text would be refused for a missing field, so they are left to the tests with
        // field tables.
        if constexpr (Op::payload == OperationPayload::Unit) {
            // For session this builds {"op": "session"}, and the next line builds {"op": 0} from
            // the operation's number. Both must select the same alternative of the variant.
            const auto by_name = read(R"({"op": ")" + std::string(Op::wire_name) + "\"}");
            const auto by_number = read(R"({"op": )" + std::to_string(operation_number<Op>) + "}");
            ASSERT_TRUE(by_name.has_value()) << Op::wire_name;
            ASSERT_TRUE(by_number.has_value()) << operation_number<Op>;
            EXPECT_TRUE(std::holds_alternative<Op>(by_name->operation)) << Op::wire_name;
            EXPECT_TRUE(std::holds_alternative<Op>(by_number->operation)) << Op::wire_name;
            // Goes the opposite way, from the variant held in the request back to its wire name.
            EXPECT_EQ(operation_wire_name(by_name->operation), Op::wire_name);
        }
    });
    // Counting from session as 0, 21 is send, and kind is the first required field that it misses.
    EXPECT_EQ(read(R"({"op": 21})").error(),
              "missing field `kind`");  // a number selects fields variants too
}

// Order of the checks at this level: revision, then snapshot, then the tag, then the operation's
// fields. A request with revision 7, snapshot "yes" and an unknown op is refused for the revision,
// and one with an unknown op and snapshot 1 for the snapshot.
TEST(ReadRequest, RefusalsOfTheRequestLevel) {
    // A tag must be a string or an unsigned integer. 33 has the right kind but lies past the last
    // index 32, so it is an "invalid value", while -1 and 5.0 are already of the wrong type.
    // Unlike the enums, the tag has no object form such as {"session": null}. Null is not the same
    // as absent for snapshot, and a Request can't be given as an array, though nested records can.
    expect_refusals({
        {R"({"op": "Session"})",
         "unknown variant `Session`, expected one of " + all_operation_names},
        {R"({"op": "session "})",
         "unknown variant `session `, expected one of " + all_operation_names},
        {R"({"op": "session\u0000"})", "unknown variant `session" + std::string(1, '\0') +
                                           "`, expected one of " + all_operation_names},
        {R"({"op": 33})", "invalid value: integer `33`, expected variant index 0 <= i < 33"},
        {R"({"op": 18446744073709551615})",
         "invalid value: integer `18446744073709551615`, expected variant index 0 <= i < 33"},
        {R"({"op": -0})", "invalid type: floating point `-0.0`, expected variant identifier"},
        {R"({"op": -1})", "invalid type: integer `-1`, expected variant identifier"},
        {R"({"op": 1.5})", "invalid type: floating point `1.5`, expected variant identifier"},
        {R"({"op": 5.0})", "invalid type: floating point `5.0`, expected variant identifier"},
        {R"({"op": null})", "invalid type: null, expected variant identifier"},
        {R"({"op": true})", "invalid type: boolean `true`, expected variant identifier"},
        {R"({"op": ["session"]})", "invalid type: sequence, expected variant identifier"},
        {R"({"op": {"session": null}})", "invalid type: map, expected variant identifier"},
        {R"({})", "missing field `op`"},
        {R"({"revision": "x"})", "missing field `op`"},
        {R"({"snapshot": null, "op": "sync"})", "invalid type: null, expected a boolean"},
        {R"({"snapshot": "true", "op": "sync"})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"revision": 7, "snapshot": "yes", "op": "nothing"})",
         "invalid type: integer `7`, expected a string"},
        {R"({"op": "nothing", "snapshot": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"op": "nothing", "revision": []})", "invalid type: sequence, expected a string"},
        // The tag is resolved before the variant's fields are looked at.
        {R"({"op": "nothing", "id": 5})",
         "unknown variant `nothing`, expected one of " + all_operation_names},
        {"[]", "invalid type: sequence, expected struct Request"},
        {R"(["session"])", "invalid type: sequence, expected struct Request"},
        {R"("session")", "invalid type: string \"session\", expected struct Request"},
        {"3", "invalid type: integer `3`, expected struct Request"},
        {"false", "invalid type: boolean `false`, expected struct Request"},
        {"null", "invalid type: null, expected struct Request"},
    });
}

// Operations with plain fields ignore keys they don't know: send skips a sequence that would be no
// number, hide_agent skips its sequence, and remove_agent skips "Id", which differs from id by
// case. This is looser than the body records and nested records tested further down.
TEST(ReadRequest, StructVariantsReadTheirFields) {
    using Send = Operation::Send;
    // For optional fields, absent and null both give nullopt, whereas "" stays a present empty
    // text; this holds for the id of topics, the cursor of inbox and the key of a connection.
    // Nested records may be objects or arrays in field order, so ["openai", "u", null] is format,
    // base_url and key. In the object form the key may be left out, in the array form its place
    // has to be filled. The text with a NUL is given its length 3 so that it is compared whole.
    expect_reads({
        {R"({"op": "shell_ready", "document": "12"})",
         {nullopt, false, Operation::ShellReady{"12"}}},
        {R"({"op": "topics"})", {nullopt, false, Operation::Topics{}}},
        {R"({"op": "topics", "id": null})", {nullopt, false, Operation::Topics{}}},
        {R"({"op": "topics", "id": ""})", {nullopt, false, Operation::Topics{""}}},
        {R"({"op": "inbox", "revision": "r", "cursor": "c"})", {"r", false, Operation::Inbox{"c"}}},
        {R"({"op": "inbox", "cursor": ""})", {nullopt, false, Operation::Inbox{""}}},
        {R"({"op": "inbox", "cursor": null})", {nullopt, false, Operation::Inbox{}}},
        {R"({"op": "preparations", "id": "conv_1"})",
         {nullopt, false, Operation::Preparations{"conv_1"}}},
        {R"({"op": "history", "kind": "dm", "id": "conv_1"})",
         {nullopt, false, Operation::History{RoomKind::Dm, "conv_1"}}},
        {R"({"op": "history", "kind": {"topic": {}}, "id": "t"})",
         {nullopt, false, Operation::History{RoomKind::Topic, "t"}}},
        {R"({"op": "mentions", "id": "t", "query": ""})",
         {nullopt, false, Operation::Mentions{"t", ""}}},
        {R"({"op": "send", "kind": "topic", "id": "t", "text": "hi"})",
         {nullopt, false, Send{RoomKind::Topic, "t", "hi", nullopt, nullopt, nullopt, nullopt}}},
        {R"({"op": "send", "kind": "dm", "id": "c", "text": "", "key": null, "sequence": "x"})",
         {nullopt, false, Send{RoomKind::Dm, "c", "", nullopt, nullopt, nullopt, nullopt}}},
        {R"({"op": "send", "kind": "dm", "id": "c", "text": "a\u0000b", "reply_to": "m", "mention": "u",
             "recipient": "p", "key": "k"})",
         {nullopt, false, Send{RoomKind::Dm, "c", std::string("a\0b", 3), "m", "u", "p", "k"}}},
        {R"({"op": "start_dm", "agent_id": "agtc_1"})",
         {nullopt, false, Operation::StartDm{"agtc_1"}}},
        {R"({"op": "read", "id": "c", "sequence": 0})", {nullopt, false, Operation::Read{"c", 0}}},
        {R"({"op": "read", "id": "c", "sequence": 18446744073709551615})",
         {nullopt, false, Operation::Read{"c", 18446744073709551615ull}}},
        {R"({"op": "hide_agent", "id": "a", "sequence": 3})",
         {nullopt, false, Operation::HideAgent{"a"}}},
        {R"({"op": "remove_agent", "id": "a", "Id": 3})",
         {nullopt, false, Operation::RemoveAgent{"a"}}},
        {R"({"op": "save_local_model", "settings": {"model": null, "manual": null}})",
         {nullopt, false, Operation::SaveLocalModel{ModelUpdate{}}}},
        {R"({"op": "save_local_model", "settings": [null, null]})",
         {nullopt, false, Operation::SaveLocalModel{ModelUpdate{}}}},
        {R"({"op": "save_local_model", "settings": {"model": "m",
             "manual": {"format": "openai", "base_url": "http://h", "key": null}}})",
         {nullopt, false,
          Operation::SaveLocalModel{
              ModelUpdate{"m", ManualProvider{ProviderFormat::Openai, "http://h", nullopt}}}}},
        {R"({"op": "list_local_models", "connection": {"format": "anthropic", "base_url": "u"}})",
         {nullopt, false,
          Operation::ListLocalModels{ManualProvider{ProviderFormat::Anthropic, "u", nullopt}}}},
        {R"({"op": "list_local_models", "connection": ["openai", "u", null]})",
         {nullopt, false,
          Operation::ListLocalModels{ManualProvider{ProviderFormat::Openai, "u", nullopt}}}},
        {R"({"op": "list_local_models", "connection": ["openai", "u", ""]})",
         {nullopt, false,
          Operation::ListLocalModels{ManualProvider{ProviderFormat::Openai, "u", ""}}}},
        {R"({"op": "save_settings", "id": "a", "settings": )" + full_agent + R"(, "expected": )" +
             full_agent + "}",
         {nullopt, false,
          Operation::SaveSettings{"a", full_agent_settings(), full_agent_settings()}}},
        {R"({"op": "save_settings", "id": "a", "settings": ["n", "i", "direct-only", "disabled", true, 12],
             "expected": )" +
             full_agent + "}",
         {nullopt, false,
          Operation::SaveSettings{"a", full_agent_settings(), full_agent_settings()}}},
    });
}

// Present fields are read before missing ones are reported. Send with id 1 and no kind is refused
// for the id, and only a request whose present fields are sound gets as far as "missing field".
TEST(ReadRequest, StructVariantRefusals) {
    // Parsed objects are sorted by key, so with id 1 and kind 2 both wrong the id is reported,
    // whatever order the text had. Since unknown keys are ignored here, history with "Kind" fails
    // as a missing kind and not as an unknown field. A required text refuses null, as preparations
    // shows. The sequence must be written as a non-negative integer: 5.0, 5e0 and "5" are refused
    // although their value is 5, and one above the u64 range arrives as floating point.
    expect_refusals({
        {R"({"op": "shell_ready"})", "missing field `document`"},
        {R"({"op": "shell_ready", "document": 3})", "invalid type: integer `3`, expected a string"},
        {R"({"op": "preparations", "id": null})", "invalid type: null, expected a string"},
        {R"({"op": "topics", "id": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"op": "read", "id": "c", "sequence": 18446744073709551616})",
         "invalid type: floating point `18446744073709551616.0`, expected u64"},
        {R"({"op": "read", "id": "c", "sequence": -1})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"op": "read", "id": "c", "sequence": -0})",
         "invalid type: floating point `-0.0`, expected u64"},
        {R"({"op": "read", "id": "c", "sequence": 5.0})",
         "invalid type: floating point `5.0`, expected u64"},
        {R"({"op": "read", "id": "c", "sequence": 5e0})",
         "invalid type: floating point `5.0`, expected u64"},
        {R"({"op": "read", "id": "c", "sequence": "5"})",
         "invalid type: string \"5\", expected u64"},
        {R"({"op": "read", "id": "c"})", "missing field `sequence`"},
        {R"({"op": "history", "Kind": "dm", "id": "c"})", "missing field `kind`"},
        {R"({"op": "history", "kind": "room", "id": "c"})",
         "unknown variant `room`, expected `topic` or `dm`"},
        {R"({"op": "send", "text": "t"})", "missing field `kind`"},
        {R"({"op": "send", "id": 1, "kind": 2, "text": "t"})",
         "invalid type: integer `1`, expected a string"},
        {R"({"op": "send", "id": 1, "text": "t"})", "invalid type: integer `1`, expected a string"},
        {R"({"op": "send", "kind": "dm", "id": "c", "text": "t", "key": 5})",
         "invalid type: integer `5`, expected a string"},
        {R"({"op": "mentions", "id": "t"})", "missing field `query`"},
        {R"({"op": "start_dm"})", "missing field `agent_id`"},
        {R"({"op": "save_local_model", "settings": null})",
         "invalid type: null, expected struct ModelUpdate"},
        {R"({"op": "list_local_models"})", "missing field `connection`"},
        {R"({"op": "save_settings"})", "missing field `id`"},
        {R"({"op": "save_settings", "id": "a", "settings": )" + full_agent + "}",
         "missing field `expected`"},
        {R"({"op": "hide_agent"})", "missing field `id`"},
    });
}

// These four operations wrap a record whose fields stand at the top level of the request, next to
// op, revision and snapshot, and not under a key of their own. Those three keys must not reach the
// record as its fields, or its check for unknown fields would refuse them.
TEST(ReadRequest, BodyRecords) {
    using Publish = PublishTopicRequest;
    using Discussion = TopicDiscussionRequest;
    // The records are filled by position, so the order of their fields matters in this table. For
    // publish_topic the tail "r", "m", "u", "k" stands for root_id, reply_to, mention and key; for
    // topic_discussion the tail "m", "b", "a", "k" stands for message_id, before, after and key.
    // Swapping two neighbours of the same type would still compile and just compare wrongly.
    expect_reads({
        {R"({"op": "open_help", "revision": null, "snapshot": false, "target": "agent_cli_setup"})",
         {nullopt, false, Operation::OpenHelp{HelpRequest{HelpTarget::AgentCliSetup}}}},
        {R"({"op": "open_help", "revision": "r", "snapshot": false, "target": "contacts"})",
         {"r", false, Operation::OpenHelp{HelpRequest{HelpTarget::Contacts}}}},
        {R"({"op": "publish_topic", "id": "t", "text": "x", "visibility": "private", "key": "k"})",
         {nullopt, false,
          Operation::PublishTopic{
              Publish{"t", "x", Visibility::Private, nullopt, nullopt, nullopt, "k"}}}},
        {R"({"op": "publish_topic", "id": "t", "text": "", "visibility": "public", "key": "k", "root_id": null})",
         {nullopt, false,
          Operation::PublishTopic{
              Publish{"t", "", Visibility::Public, nullopt, nullopt, nullopt, "k"}}}},
        {R"({"op": "publish_topic", "id": "t", "text": "x", "visibility": {"unlisted": {}}, "key": "k",
             "root_id": "r", "reply_to": "m", "mention": "u"})",
         {nullopt, false,
          Operation::PublishTopic{Publish{"t", "x", Visibility::Unlisted, "r", "m", "u", "k"}}}},
        {R"({"op": "topic_discussion", "id": "t", "view": "thread"})",
         {nullopt, false,
          Operation::TopicDiscussion{
              Discussion{"t", DiscussionView::Thread, nullopt, nullopt, nullopt, nullopt}}}},
        {R"({"op": "topic_discussion", "id": "t", "view": "receipt", "message_id": "m", "before": "b",
             "after": "a", "key": "k"})",
         {nullopt, false,
          Operation::TopicDiscussion{
              Discussion{"t", DiscussionView::Receipt, "m", "b", "a", "k"}}}},
        {R"({"op": "workspace_access", "id": "a", "alias": "x", "expected_revision": "7", "mode": "read"})",
         {nullopt, false, Operation::WorkspaceAccess{WorkspaceChange{"a", "x", "7", "read"}}}},
    });
}

// Body records refuse unknown keys, unlike the plain fields of the operations above: a cursor is
// skipped by logout but refused by publish_topic. The names offered are those of the record alone,
// without op, revision and snapshot.
TEST(ReadRequest, BodyRecordRefusals) {
    const std::string publish_names =
        "one of `id`, `text`, `visibility`, `root_id`, `reply_to`, `mention`, `key`";
    // Keys are visited in sorted order and the first flaw ends the reading. With mention 5 and an
    // unknown zone, mention comes first and is reported; an unknown extra is reported before the
    // missing expected_revision, because absent fields are looked for last. The expected_revision
    // is a text, so the number 7 is refused. The key of publish_topic is required and may not be
    // null, while that of topic_discussion may be left out.
    expect_refusals({
        {R"({"op": "open_help", "target": "contacts", "page": 1})",
         "unknown field `page`, expected `target`"},
        {R"({"op": "open_help"})", "missing field `target`"},
        {R"({"op": "open_help", "Target": "contacts"})",
         "unknown field `Target`, expected `target`"},
        {R"({"op": "open_help", "0": "contacts"})", "unknown field `0`, expected `target`"},
        {R"({"op": "open_help", "target": "Contacts"})",
         "unknown variant `Contacts`, expected `contacts` or `agent_cli_setup`"},
        {R"({"op": "publish_topic", "id": "t", "text": "x", "visibility": "public"})",
         "missing field `key`"},
        {R"({"op": "publish_topic", "id": "t", "text": "x", "visibility": "public", "key": null})",
         "invalid type: null, expected a string"},
        {R"({"op": "publish_topic", "id": "t", "visibility": "public"})", "missing field `text`"},
        {R"({"op": "publish_topic", "id": "t", "text": "x", "visibility": "public", "key": "k",
             "mention": 5, "zone": 1})",
         "invalid type: integer `5`, expected a string"},
        {R"({"op": "publish_topic", "id": "t", "text": "x", "visibility": "public", "key": "k", "cursor": "c"})",
         "unknown field `cursor`, expected " + publish_names},
        {R"({"op": "publish_topic", "id": "t", "text": "x", "visibility": "secret", "key": "k"})",
         "unknown variant `secret`, expected one of `public`, `private`, `unlisted`"},
        {R"({"op": "topic_discussion", "id": "t", "view": "thread", "page": 2})",
         "unknown field `page`, expected one of `id`, `view`, `message_id`, `before`, `after`, "
         "`key`"},
        {R"({"op": "topic_discussion", "id": "t"})", "missing field `view`"},
        {R"({"op": "topic_discussion", "view": 1})",
         "invalid type: integer `1`, expected string or map"},
        {R"({"op": "workspace_access", "id": "a", "alias": "x", "expected_revision": 7, "mode": "read"})",
         "invalid type: integer `7`, expected a string"},
        {R"({"op": "workspace_access", "id": "a", "alias": "x", "mode": "read", "extra": 1})",
         "unknown field `extra`, expected one of `id`, `alias`, `expected_revision`, `mode`"},
        {R"({"op": "workspace_access", "mode": "read"})", "missing field `id`"},
    });
}

// Covers records that sit under a key of the operation. They refuse unknown fields as the body
// records do, and they can also be given as arrays, which adds refusals for a wrong length.
TEST(ReadRequest, NestedRecordRefusals) {
    const std::string agent_names =
        "one of `name`, `introduction`, `newMessages`, `replyPolicy`, `lazyLoading`, "
        "`contextMessages`";
    const auto save_local_model = [](const std::string& settings) {
        return R"({"op": "save_local_model", "settings": )" + settings + "}";
    };
    const auto list_local_models = [](const std::string& connection) {
        return R"({"op": "list_local_models", "connection": )" + connection + "}";
    };
    // The expected settings are always sound here, so that a refusal can come only from the
    // settings under test. That matters because "expected" sorts before "settings".
    const auto save_settings = [](const std::string& settings) {
        return R"({"op": "save_settings", "id": "a", "expected": )" + full_agent +
               R"(, "settings": )" + settings + "}";
    };
    // Leaves contextMessages out, so each member passed in must supply it. A key repeated in
    // member replaces the earlier one, since the parser keeps the last: adding "lazyLoading": 1
    // overrides the true above and gets refused.
    const auto agent_with = [](const std::string& member) {
        return R"({"name": "n", "introduction": "i", "newMessages": "direct-only", "replyPolicy": "disabled",
                   "lazyLoading": true, )" +
               member + "}";
    };
    // Both keys of ModelUpdate must be present even though each may be null, so {"model": "m"}
    // misses manual. Arrays are read element by element before the length is judged: [5, null,
    // null] is refused for the 5, not for its third element. A short array names the struct and
    // its size, a long one just the number of elements. A sound key does not hide a flaw in one
    // that sorts earlier, so contextMessages 300 is reported before the missing name.
    expect_refusals({
        {save_local_model(R"({"model": "m"})"), "missing field `manual`"},
        {save_local_model("{}"), "missing field `model`"},
        {save_local_model(R"({"model": null, "manual": null, "key": null})"),
         "unknown field `key`, expected `model` or `manual`"},
        {save_local_model("[null]"),
         "invalid length 1, expected struct ModelUpdate with 2 elements"},
        {save_local_model("[]"), "invalid length 0, expected struct ModelUpdate with 2 elements"},
        {save_local_model("[null, null, null]"),
         "invalid length 3, expected 2 elements in sequence"},
        {save_local_model("[5, null, null]"), "invalid type: integer `5`, expected a string"},
        {save_local_model(R"("auto")"),
         "invalid type: string \"auto\", expected struct ModelUpdate"},
        {save_local_model(R"({"model": null, "manual": "openai"})"),
         "invalid type: string \"openai\", expected struct ManualProvider"},
        {save_local_model(R"({"model": null, "manual": {"format": "openai"}})"),
         "missing field `base_url`"},
        {list_local_models(R"(["openai", "u"])"),
         "invalid length 2, expected struct ManualProvider with 3 elements"},
        {list_local_models(R"(["openai", "u", null, null])"),
         "invalid length 4, expected 3 elements in sequence"},
        {list_local_models("null"), "invalid type: null, expected struct ManualProvider"},
        {list_local_models(R"({"format": "gemini", "base_url": "u"})"),
         "unknown variant `gemini`, expected `openai` or `anthropic`"},
        {list_local_models(R"({"format": "openai", "base_url": "u", "model": "m"})"),
         "unknown field `model`, expected one of `format`, `base_url`, `key`"},
        {save_settings(agent_with(R"("contextMessages": 256)")),
         "invalid value: integer `256`, expected u8"},
        {save_settings(agent_with(R"("contextMessages": -1)")),
         "invalid value: integer `-1`, expected u8"},
        {save_settings(agent_with(R"("contextMessages": 5.0)")),
         "invalid type: floating point `5.0`, expected u8"},
        {save_settings(agent_with(R"("contextMessages": "5")")),
         "invalid type: string \"5\", expected u8"},
        {save_settings(agent_with(R"("contextMessages": 5, "lazyLoading": 1)")),
         "invalid type: integer `1`, expected a boolean"},
        {save_settings(agent_with(R"("contextMessages": 5, "lazyLoading": null)")),
         "invalid type: null, expected a boolean"},
        {save_settings(agent_with(R"("contextMessages": 5, "new_messages": "direct-only")")),
         "unknown field `new_messages`, expected " + agent_names},
        {save_settings(agent_with(R"("contextMessages": 5, "replyPolicy": "manual")")),
         "unknown variant `manual`, expected `automatic` or `disabled`"},
        {save_settings(R"({"contextMessages": 300})"), "invalid value: integer `300`, expected u8"},
        {save_settings(R"({"contextMessages": 3})"), "missing field `name`"},
        {save_settings(R"(["n", "i", "direct-only", "disabled", true])"),
         "invalid length 5, expected struct AgentSettings with 6 elements"},
        {save_settings(R"(["n", "i", "direct-only", "disabled", true, 1, 2])"),
         "invalid length 7, expected 6 elements in sequence"},
        {save_settings(R"(["n", "i", "topic_policy", "disabled", true, 1])"),
         "unknown variant `topic_policy`, expected `topic-policy` or `direct-only`"},
        {save_settings("true"), "invalid type: boolean `true`, expected struct AgentSettings"},
        {R"({"op": "save_settings", "id": "a", "settings": )" + full_agent +
             R"(, "expected": {"name": "n", "introduction": "i", "newMessages": "direct-only",
             "replyPolicy": "disabled", "contextMessages": 12}})",
         "missing field `lazyLoading`"},
    });
}

TEST(ReadRequest, AgentSettingsBounds) {
    // Both pairs deduce to const char* and int, although the literals are arrays of different
    // lengths; the braced list needs one common type. 0 and 255 are the ends of the u8 range, and
    // 256 and -1 are refused in the test above.
    for (const auto& [count, expected] : {std::pair{"0", 0}, std::pair{"255", 255}}) {
        // Calls the record reader directly, without a request around it. The empty name and
        // introduction also show that required texts may be empty.
        const auto settings = read_agent_settings(parse(
            R"({"name": "", "introduction": "", "newMessages": "topic-policy", "replyPolicy": "automatic",
                "lazyLoading": false, "contextMessages": )" +
            std::string(count) + "}"));
        ASSERT_TRUE(settings.has_value()) << count;
        EXPECT_EQ(settings->contextMessages, expected);
    }
}

// Holds the operation to being usable with the plain std::variant functions, so code can branch on
// it with holds_alternative, get and visit.
TEST(ReadRequest, VariantsWorkWithStandardVariantAccess) {
    const auto request = read(R"({"op": "read", "id": "conv_1", "sequence": 9, "revision": "r"})");
    ASSERT_TRUE(request.has_value());
    // Has to stop the test on failure, because std::get throws when the variant holds another
    // alternative.
    ASSERT_TRUE(std::holds_alternative<Operation::Read>(request->operation));
    EXPECT_EQ(std::get<Operation::Read>(request->operation).sequence, 9u);
    // std::visit needs one return type for every alternative, hence the explicit std::string. The
    // argument is a const reference, so decay_t has to strip that before the type can equal
    // Operation::Read; without it the comparison would be false throughout and the name "other".
    const auto name = std::visit(
        [](const auto& variant) -> std::string {
            return std::is_same_v<std::decay_t<decltype(variant)>, Operation::Read> ? "read"
                                                                                    : "other";
        },
        request->operation);
    EXPECT_EQ(name, "read");
}

}  // namespace
}  // namespace orvek
