// Opening the verification page and the help pages in the browser, with a
// recording stand-in for the desktop's link opener first on PATH.

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "bridge/browser_pages.hpp"
#include "ipc/browser_link.hpp"
#include "login_test_support.hpp"

namespace orvek::testing {
namespace {

// Puts a small shell script in place of the system's link opener. The script writes down the link
// it is given, and opened() reads the links back, one for each run.
class BrowserPages : public LoginFixture {
  protected:
    void SetUp() override {
        LoginFixture::SetUp();
        opener_dir_ = scratch_.folder("opener");
        record_ = scratch_.root() / "opened.txt";
        // Copied into a string before PATH is changed, because the pointer from getenv may not
        // stay valid after setenv. An empty optional records that PATH was not set at all.
        if (const char* path = std::getenv("PATH")) saved_path_ = path;
        // The scratch folder comes first, so the search finds the recording script before any real
        // opener on the machine.
        const std::string path = opener_dir_.string() + ":" + saved_path_.value_or("/usr/bin:/bin");
        ::setenv("PATH", path.c_str(), 1);
        install_opener(0);
    }
    // PATH belongs to the whole process, so it is put back for the tests that run later. If it was
    // unset before, it is unset again and not left empty.
    void TearDown() override {
        if (saved_path_) {
            ::setenv("PATH", saved_path_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
        LoginFixture::TearDown();
    }

    // An opener that records its argument and exits with `status`.
    void install_opener(int status) {
        const fs::path script = opener_dir_ / browser_opener_program;
        // Truncating lets a test install the script again with another exit status.
        std::ofstream out(script, std::ios::trunc);
        // Appends, so several openings in one test are kept in order. The script records the link
        // before it exits, which means a failing opener leaves a line too.
        out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record_.string() << "'\nexit " << status
            << "\n";
        out.close();
        ::chmod(script.c_str(), 0700);
    }
    void remove_opener() { fs::remove(opener_dir_ / browser_opener_program); }

    // If nothing was opened there is no record file; the read then fails at once and the list is
    // empty.
    std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path opener_dir_;
    fs::path record_;
    std::optional<std::string> saved_path_;
};

// Goes in once through the page's request and once through the function itself, and checks the
// exact address for each target.
TEST_F(BrowserPages, HelpPagesOpenOnTheServiceWebSite) {
    EXPECT_EQ(outcome_text(call({{"op", "open_help"}, {"target", "contacts"}})), "answer null");
    EXPECT_EQ(
        outcome_text(run(open_help(*desktop_, Operation::OpenHelp{{HelpTarget::AgentCliSetup}}))),
        "answer null");
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://quendral.example/friends",
                                                  "https://quendral.example/docs#run-options"}));
}

TEST_F(BrowserPages, OpenerFailureIsBrowserUnavailable) {
    // The opener is found and runs, but its exit status of 3 alone must count as a failure.
    install_opener(3);
    EXPECT_EQ(outcome_text(run(open_url(*desktop_, "https://quendral.example/friends"))),
              R"(error 503 "browser_unavailable")");
    // PATH is also cut down to the scratch folder. Otherwise the search could go on to a real
    // opener and open a browser.
    remove_opener();
    ::setenv("PATH", opener_dir_.c_str(), 1);
    EXPECT_EQ(outcome_text(run(open_url(*desktop_, "https://quendral.example/friends"))),
              R"(error 503 "browser_unavailable")");
    // The opener works again from here, so the refusal of the file link cannot be due to a missing
    // program.
    install_opener(0);
    // Only http and https links are handed over.
    EXPECT_EQ(outcome_text(run(open_url(*desktop_, "file:///etc/passwd"))),
              R"(error 503 "browser_unavailable")");
    EXPECT_EQ(opened().size(), 1u) << "only the first attempt reached the opener";
}

TEST_F(BrowserPages, VerificationPageOnlyWhileTheChallengeIsLive) {
    // No login has begun yet, so there is no challenge and no page to open.
    EXPECT_EQ(outcome_text(run(open_login(*desktop_))), R"(error 400 "invalid_device_code")");
    // The scheme and host are in mixed case on purpose: the opener must get them in lower case,
    // with the port and path unchanged.
    serve({route("POST", "/v1/auth/device",
                 {json_answer({{"device_code", "dc-1"},
                               {"user_code", "WDJB-MJHT"},
                               {"verification_uri", "HTTP://LocalHost:8123/x/activate"},
                               {"expires_in", 60},
                               {"interval", 5}})})});
    ASSERT_TRUE(run(begin_login(*desktop_)).has_value());
    const std::uint64_t generation = login_state().generation;

    EXPECT_EQ(outcome_text(run(open_login(*desktop_))), "answer null");
    // The challenge lasts 60 seconds and the clock moves by exactly 60, so it has already expired
    // at the limit itself.
    clock_.advance(60s);
    EXPECT_EQ(outcome_text(run(open_login(*desktop_))), R"(error 400 "invalid_device_code")");
    EXPECT_EQ(opened(), std::vector<std::string>{"http://localhost:8123/x/activate"});
    EXPECT_EQ(login_state().generation, generation) << "opening changes nothing";
    // The expired challenge is still held: trying to open its page refuses but does not clear it.
    EXPECT_TRUE(login_state().active.has_value());

    // The help pages need no challenge.
    EXPECT_EQ(outcome_text(call({{"op", "open_help"}, {"target", "agent_cli_setup"}})),
              "answer null");
}

}  // namespace
}  // namespace orvek::testing
