// orvek-probe, the program, against the fake runtime: each input line gets
// the answer the dispatcher gives in process, and unreadable lines get the
// command layer's refusal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "bridge_test_support.hpp"
#include "model/json_text.hpp"

namespace orvek::testing {
namespace {

// Runs the probe with exactly `variables` as its environment, `input` on its
// standard input; answers its standard output, or none when it failed.
std::optional<std::string> run_probe(const fs::path& folder, const Variables& variables,
                                     const std::string& input) {
    // The probe is built beside this test program (both go to the build's
    // bin folder).
    std::error_code failed;
    const fs::path self = fs::read_symlink("/proc/self/exe", failed);
    if (failed) {
        ADD_FAILURE() << "cannot find the test program: " << failed.message();
        return std::nullopt;
    }
    const std::string program = (self.parent_path() / "orvek-probe").string();
    const fs::path in_file = folder / "probe-in";
    const fs::path out_file = folder / "probe-out";
    std::ofstream(in_file, std::ios::binary) << input;

    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return std::nullopt;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the probe did not end well: " << status;
        return std::nullopt;
    }
    std::ifstream out(out_file, std::ios::binary);
    std::stringstream text;
    text << out.rdbuf();
    return text.str();
}

std::vector<json> lines_of(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        auto value = parse_json_text(line);
        EXPECT_TRUE(value.has_value()) << line;
        if (value) lines.push_back(std::move(*value));
    }
    return lines;
}

json expected_line(const OpResult& answer) {
    if (answer) return json{{"ok", *answer}};
    return json{{"error", {{"code", answer.error().code}, {"status", answer.error().status}}}};
}

class Probe : public BridgeFixture {};

TEST_F(Probe, AnswersAsTheDispatcherDoes) {
    const std::string revision = sign_in();
    const json sync_answer = {{"synced", true}};
    serve({route("POST", "/local/v1/sync", {json_answer(sync_answer)}),
           route("GET", "/local/v1/unread", {json_answer({{"unread_count", 3}})}),
           [] {
               fake::Route first;
               first.method = "GET";
               first.target = "/v1/agent/connections?limit=100";
               first.answers = {json_answer({{"items", {{{"id", "a"}, {"subscription", 1}}}},
                                             {"has_more", true},
                                             {"next_cursor", "x y&z"}})};
               return first;
           }(),
           [] {
               fake::Route second;
               second.method = "GET";
               second.target = "/v1/agent/connections?limit=100&cursor=x+y%26z";
               second.answers = {json_answer({{"items", {{{"id", "b"}}}}, {"has_more", false}})};
               return second;
           }()});

    const std::vector<json> requests = {
        op("session", std::nullopt),
        op("sync", revision),
        op("sync", std::string(64, '0')),
        op("sync", std::nullopt),
        op("devices", revision),
        op("unread", revision, {{"snapshot", true}}),
        op("shell_ready", std::nullopt, {{"document", "3"}}),
        op("preparations", revision, {{"id", "conv_nope"}}),
    };
    std::string input;
    for (const json& request : requests) input += json{{"request", request}}.dump() + "\n";
    input += "\n";  // passed over
    input += R"({"request": {"op": "fly"}})"
             "\n";  // unknown operation
    input += R"({"request": "session"})"
             "\n";  // not an object
    input += R"({"other": {}})"
             "\n";  // no request
    input += "not json\n";

    const auto output = run_probe(scratch_.root(), variables(), input);
    ASSERT_TRUE(output);
    const auto lines = lines_of(*output);
    ASSERT_EQ(lines.size(), requests.size() + 4) << *output;

    const std::size_t sent_by_probe = sent().size();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(lines[i], expected_line(call(requests[i]))) << requests[i].dump();
    }
    // Both ran the same requests against the runtime.
    EXPECT_EQ(sent().size(), 2 * sent_by_probe);
    EXPECT_EQ(lines[0]["ok"]["revision"], revision);
    EXPECT_EQ(lines[4]["ok"]["items"], (json{{{"id", "a"}}, {{"id", "b"}}}));

    for (std::size_t i = requests.size(); i < lines.size(); ++i) {
        ASSERT_TRUE(lines[i].contains("refused")) << lines[i].dump();
        EXPECT_TRUE(lines[i]["refused"].is_string());
    }
    EXPECT_NE(lines[requests.size()]["refused"].get<std::string>().find("fly"), std::string::npos);
}

TEST_F(Probe, ReadsTheProgramsEnvironment) {
    sign_in();
    Variables agent_only = variables();
    agent_only["QUENDRAL_AGENT_ONLY"] = "";
    const auto output = run_probe(scratch_.root(), agent_only,
                                  json{{"request", op("session", std::nullopt)}}.dump() + "\n");
    ASSERT_TRUE(output);
    const json refused = {{"error", {{"code", "private_session_unavailable"}, {"status", 500}}}};
    EXPECT_EQ(lines_of(*output), std::vector<json>{refused});
}

}  // namespace
}  // namespace orvek::testing
