// Workspace access against the fake runtime: refused from a cached read, the
// checks and the exact body of the change, and the answer that must confirm
// exactly that change.

#include "bridge/workspace_access.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "bridge_test_support.hpp"

namespace orvek::testing {
namespace {

using namespace std::chrono_literals;

const std::string kAccessPath = "/local/v1/managed-agents/access";

json change(json changes = json::object()) {
    json members = {
        {"id", kAgent}, {"alias", "docs"}, {"expected_revision", "42"}, {"mode", "workspace-read"}};
    members.update(changes);
    return members;
}

const json kConfirmed = {{"id", "docs"}, {"workspace_access", "workspace-read"}};

class WorkspaceAccess : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        revision_ = sign_in();
    }
    json request(json members, bool snapshot = false) const {
        json made = op("workspace_access", revision_, std::move(members));
        made["snapshot"] = snapshot;
        return made;
    }
    std::string revision_;
};

TEST_F(WorkspaceAccess, SnapshotIsRefusedBeforeAnythingElse) {
    serve({route("POST", kAccessPath, {json_answer(kConfirmed)})});
    EXPECT_EQ(call(request(change(), true)).error(), error(400, "invalid_request"));
    EXPECT_EQ(call(request(change({{"id", "bad"}, {"mode", "bad"}}), true)).error(),
              error(400, "invalid_request"));
    EXPECT_EQ(runtime_->connections(), 0U);
    EXPECT_EQ(call(request(change(), false)).value(), kConfirmed);
}

TEST_F(WorkspaceAccess, SendsTheChangeAsTheRuntimeReadsIt) {
    const json confirmed = {{"id", "my_docs-2"}, {"workspace_access", "workspace-full"}};
    serve({route("POST", kAccessPath, {json_answer(confirmed)})});
    const auto answer = call(request(change({{"alias", "my_docs-2"},
                                             {"expected_revision", "18446744073709551615"},
                                             {"mode", "workspace-full"}})));
    EXPECT_EQ(answer.value(), confirmed);
    ASSERT_EQ(sent().size(), 1U);
    const auto requests = sent();
    const auto& made = requests[0];
    EXPECT_EQ(made.method, "POST");
    EXPECT_EQ(made.target, kAccessPath);
    EXPECT_FALSE(is_local_read(made));
    for (const auto& header : made.headers) EXPECT_NE(header.first, "idempotency-key");
    EXPECT_EQ(made.body, R"({"mode":"workspace-full","options":{"connectionId":")" + kAgent +
                             R"(","expectedRevision":18446744073709551615,"id":"my_docs-2"}})");
}

TEST_F(WorkspaceAccess, EachFieldIsChecked) {
    serve({route("POST", kAccessPath, {json_answer(kConfirmed)})});
    struct Case {
        json changes;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {{{"expected_revision", "0"}}, true},
        {{{"alias", std::string(40, 'a')}}, true},
        {{{"alias", "a"}}, true},
        {{{"mode", "read-only"}}, true},

        {{{"id", "usr_" + kHex}}, false},
        {{{"id", kAgent + "0"}}, false},
        {{{"expected_revision", "00"}}, false},
        {{{"expected_revision", "01"}}, false},
        {{{"expected_revision", "+1"}}, false},
        {{{"expected_revision", "-1"}}, false},
        {{{"expected_revision", ""}}, false},
        {{{"expected_revision", " 1"}}, false},
        {{{"expected_revision", "1.0"}}, false},
        {{{"expected_revision", "18446744073709551616"}}, false},
        {{{"expected_revision", "99999999999999999999999"}}, false},
        {{{"alias", std::string(41, 'a')}}, false},
        {{{"alias", ""}}, false},
        {{{"alias", "1docs"}}, false},
        {{{"alias", "_docs"}}, false},
        {{{"alias", "Docs"}}, false},
        {{{"alias", "my docs"}}, false},
        {{{"alias", "docs/x"}}, false},
        {{{"mode", "read-write"}}, false},
        {{{"mode", "Read-only"}}, false},
        {{{"mode", ""}}, false},
    };
    std::size_t seen = 0;
    for (const auto& c : cases) {
        json members = change(c.changes);
        // The answer confirms whatever was asked for.
        serve({route(
            "POST", kAccessPath,
            {json_answer({{"id", members["alias"]}, {"workspace_access", members["mode"]}})})});
        const auto answer = call(request(members));
        if (c.accepted) {
            EXPECT_TRUE(answer.has_value()) << members.dump();
            ++seen;
        } else {
            EXPECT_EQ(answer.error(), error(400, "invalid_request")) << members.dump();
        }
        EXPECT_EQ(sent().size(), seen) << members.dump();
    }
}

TEST_F(WorkspaceAccess, OnlyTheExactConfirmationIsAnAnswer) {
    struct Case {
        std::string what;
        json answer;
        bool accepted;
    };
    json extra = kConfirmed;
    extra["note"] = "also";
    const std::vector<Case> cases = {
        {"exact", kConfirmed, true},
        {"one extra member", extra, false},
        {"another mode", {{"id", "docs"}, {"workspace_access", "workspace-full"}}, false},
        {"another alias", {{"id", "code"}, {"workspace_access", "workspace-read"}}, false},
        {"missing mode", {{"id", "docs"}}, false},
        {"mode not a text",
         {{"id", "docs"}, {"workspace_access", json::array({"workspace-read"})}},
         false},
        {"empty object", json::object(), false},
        {"null", nullptr, false},
    };
    for (const auto& c : cases) {
        serve({route("POST", kAccessPath, {json_answer(c.answer)})});
        const auto answer = call(request(change()));
        if (c.accepted) {
            EXPECT_EQ(answer.value(), c.answer) << c.what;
        } else {
            EXPECT_EQ(answer.error(), error(502, "invalid_response")) << c.what;
        }
    }
}

TEST_F(WorkspaceAccess, FailuresPassUnchanged) {
    serve({route("POST", kAccessPath, {failure_answer(409, "workspace_revision_changed")})});
    EXPECT_EQ(call(request(change())).error(), error(409, "workspace_revision_changed"));

    // The change got no answer: the runtime may have made it.
    desktop_->config.limits.workspace_access = 100ms;
    fake::Answer silent;
    silent.delivery = fake::Delivery::NoAnswer;
    serve({route("POST", kAccessPath, {silent})});
    EXPECT_EQ(call(request(change())).error(), error(503, "request_unconfirmed"));
}

}  // namespace
}  // namespace orvek::testing
