// The page's typed requests (src/desktop/requests.ts) against the operations
// the native side reads and dispatches, so that neither list can change
// alone: the same operation names, members the reader knows, the reader's
// required fields required on the page too, and the same split between the
// operations sent with the session revision and those sent without it.

// g++ 12 warns, wrongly, that std::regex's compiler may read an uninitialised
// std::function when it is built at -O1 with the sanitizers; the warning is in
// the library's own code and would stop the sanitizer build.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <variant>

#include "bridge_test_support.hpp"

namespace orvek::testing {
namespace {

// One request record of the page: its members other than "op", each with
// whether the page always writes it.
struct PageRequest {
    std::map<std::string, bool> members;  // name -> required
    bool never_null_revision = false;     // a "revision" member that is always a text
};

struct PageRequests {
    std::map<std::string, PageRequest> by_op;
    std::vector<std::string> direct;     // sent without the store's revision
    std::vector<std::string> signed_in;  // sent with it
};

std::string read_source(const std::string& relative) {
    const char* source_dir = std::getenv("ORVEK_SOURCE_DIR");
    EXPECT_NE(source_dir, nullptr);
    std::ifstream in(std::string(source_dir ? source_dir : ".") + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The union's members, named by interface, as the operations they carry.
std::vector<std::string> union_operations(const std::string& text, const std::string& union_name,
                                          const std::map<std::string, std::string>& op_of) {
    std::vector<std::string> ops;
    const std::regex declaration("export type " + union_name + " =([^;]*);");
    std::smatch found;
    if (!std::regex_search(text, found, declaration)) {
        ADD_FAILURE() << "no union " << union_name;
        return ops;
    }
    const std::string members = found[1];
    const std::regex name(R"(\w+)");
    for (auto it = std::sregex_iterator(members.begin(), members.end(), name);
         it != std::sregex_iterator(); ++it) {
        const auto op = op_of.find(it->str());
        if (op == op_of.end()) {
            ADD_FAILURE() << union_name << " names " << it->str() << ", which carries no op";
            continue;
        }
        ops.push_back(op->second);
    }
    return ops;
}

PageRequests read_page_requests() {
    const std::string text = read_source("src/desktop/requests.ts");
    PageRequests requests;
    std::map<std::string, std::string> op_of;  // interface name -> op
    const std::regex interface_block(R"(export interface (\w+) \{([^}]*)\})");
    const std::regex op_member(R"re(readonly op: "(\w+)")re");
    const std::regex member(R"re(readonly (\w+)(\??): ([^;\n]+))re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), interface_block);
         it != std::sregex_iterator(); ++it) {
        const std::string body = (*it)[2];
        std::smatch op;
        if (!std::regex_search(body, op, op_member)) continue;
        PageRequest request;
        for (auto m = std::sregex_iterator(body.begin(), body.end(), member);
             m != std::sregex_iterator(); ++m) {
            const bool required = (*m)[2].length() == 0;
            if ((*m)[1] != "op") request.members[(*m)[1]] = required;
            if ((*m)[1] == "revision") {
                request.never_null_revision =
                    required && (*m)[3].str().find("null") == std::string::npos;
            }
        }
        op_of[(*it)[1]] = op[1];
        EXPECT_TRUE(requests.by_op.emplace(op[1], std::move(request)).second)
            << "two page requests carry op " << op[1];
    }
    requests.direct = union_operations(text, "DirectRequest", op_of);
    requests.signed_in = union_operations(text, "SignedInRequest", op_of);
    return requests;
}

// The revision is a member of the request, not of the operation.
bool is_operation_field(const std::string& member) { return member != "revision"; }

TEST(PageRequests, NameEveryNativeOperationOnce) {
    const PageRequests page = read_page_requests();
    std::vector<std::string> page_ops = page.direct;
    page_ops.insert(page_ops.end(), page.signed_in.begin(), page.signed_in.end());
    std::multiset<std::string> page_set(page_ops.begin(), page_ops.end());
    const std::multiset<std::string> native_set(operation_wire_names.begin(),
                                                operation_wire_names.end());
    EXPECT_EQ(page_set, native_set);
    EXPECT_EQ(page.by_op.size(), operation_count);
}

// Each member the page writes is a field the reader reads: given a value of
// the wrong type, the reader refuses that value. A member the reader does not
// know would be passed over or refused as unknown instead.
TEST(PageRequests, MembersAreFieldsTheReaderReads) {
    for (const auto& [op, request] : read_page_requests().by_op) {
        for (const auto& [name, required] : request.members) {
            if (!is_operation_field(name)) continue;
            SCOPED_TRACE(op + "." + name);
            const auto read = read_request(json{{"op", op}, {name, true}});
            ASSERT_FALSE(read.has_value());
            EXPECT_NE(read.error().find("boolean `true`"), std::string::npos) << read.error();
        }
    }
}

// An operation the reader reads without fields has none on the page, and a
// field the reader cannot do without is one the page always writes.
TEST(PageRequests, TheReadersRequiredFieldsAreRequiredOnThePage) {
    for (const auto& [op, request] : read_page_requests().by_op) {
        SCOPED_TRACE(op);
        const auto read = read_request(json{{"op", op}});
        const bool page_has_fields =
            std::any_of(request.members.begin(), request.members.end(),
                        [](const auto& member) { return is_operation_field(member.first); });
        if (read) {
            for (const auto& [name, required] : request.members) {
                if (is_operation_field(name)) {
                    EXPECT_FALSE(required) << name;
                }
            }
            continue;
        }
        EXPECT_TRUE(page_has_fields) << read.error();
        const std::smatch missing = [&] {
            std::smatch found;
            std::regex_search(read.error(), found, std::regex("^missing field `(\\w+)`$"));
            return found;
        }();
        ASSERT_FALSE(missing.empty()) << read.error();
        const auto member = request.members.find(missing[1]);
        ASSERT_NE(member, request.members.end()) << "the page never writes " << missing[1];
        EXPECT_TRUE(member->second) << missing[1] << " is optional on the page";
    }
}

// The operation named `wire_name` with its fields left at their defaults.
Operation default_operation(const std::string& wire_name) {
    std::optional<Operation> operation;
    for_each_operation([&]<class Op>(std::type_identity<Op>) {
        if (Op::wire_name == wire_name) operation = Op{};
    });
    EXPECT_TRUE(operation.has_value()) << "no operation " << wire_name;
    return operation.value_or(Operation::Session{});
}

class PageRequestAccess : public BridgeFixture {
  protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        // No link opener at all: open_help and open_login must not start a
        // browser from a test.
        if (const char* path = std::getenv("PATH")) saved_path_ = path;
        ::setenv("PATH", scratch_.folder("no-opener").c_str(), 1);
    }
    void TearDown() override {
        if (saved_path_) ::setenv("PATH", saved_path_->c_str(), 1);
    }

    OpResult without_revision(const std::string& op) {
        Request request;
        request.operation = default_operation(op);
        return dispatch(*desktop_, std::move(request));
    }

    std::optional<std::string> saved_path_;
};

// The page sends the store's revision with exactly the operations the
// dispatcher refuses without one; logout carries a revision of its own, while
// shell_ready only reports the page's (null included).
TEST_F(PageRequestAccess, TheRevisionGoesWithTheOperationsThatNeedIt) {
    const PageRequests page = read_page_requests();
    const auto session_changed = error(401, "session_changed");
    for (const auto& op : page.signed_in) {
        SCOPED_TRACE(op);
        const auto answer = without_revision(op);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), session_changed);
    }
    for (const auto& op : page.direct) {
        SCOPED_TRACE(op);
        const bool page_always_sends_revision = page.by_op.at(op).never_null_revision;
        const auto answer = without_revision(op);
        const bool refused_for_revision = !answer && answer.error() == session_changed;
        EXPECT_EQ(refused_for_revision, page_always_sends_revision);
    }
}

}  // namespace
}  // namespace orvek::testing
