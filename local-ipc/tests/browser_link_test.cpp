// Opening links: a recording "xdg-open" is put first on PATH for the test's
// own process (each test runs in a process of its own) and PATH is restored
// afterwards. The recorder writes what it was given and where its standard
// streams point.
#include "ipc/browser_link.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class BrowserLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvek-browser-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        record_ = dir_ / "record";
        if (const char* path = std::getenv("PATH")) saved_path_ = path;
    }

    void TearDown() override {
        if (saved_path_)
            setenv("PATH", saved_path_->c_str(), 1);
        else
            unsetenv("PATH");
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Installs an opener that records its arguments and exits with `status`
    // (or runs `body` instead of exiting), first on PATH.
    void install_opener(int status, const std::string& body = "") {
        const fs::path bin = dir_ / "bin";
        fs::create_directories(bin);
        const fs::path script = bin / "xdg-open";
        std::ofstream out(script);
        out << "#!/bin/sh\n"
            << "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink "
               "/proc/$$/fd/2)\n"
            << "{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done;\n"
            << "  echo \"stdin=$in\"; echo \"stdout=$out\"; echo \"stderr=$err\"; } >> '"
            << record_.string() << "'\n"
            << body << "\nexit " << status << "\n";
        out.close();
        ::chmod(script.c_str(), 0700);
        const std::string path = bin.string() + (saved_path_ ? ":" + *saved_path_ : std::string());
        setenv("PATH", path.c_str(), 1);
    }

    std::vector<std::string> recorded() const {
        std::vector<std::string> lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path dir_;
    fs::path record_;
    std::optional<std::string> saved_path_;
};

TEST_F(BrowserLinkTest, OpensTheParsersSerialisationAsOneArgument) {
    install_opener(0);
    struct Case {
        const char* link;
        const char* opened;
    };
    const Case cases[] = {
        {"https://quendral.example/docs#run-options", "https://quendral.example/docs#run-options"},
        {"http://example.com", "http://example.com/"},
        {"HTTPS://EXAMPLE.com:443/%7e?q=1&r='$(id)'", "https://example.com/%7e?q=1&r=%27$(id)%27"},
        {"https://ex%41mple.com/é;x", "https://example.com/%C3%A9;x"},
        {"http://127.1:8080/activate", "http://127.0.0.1:8080/activate"},
        {"https://ｌｏｃａｌｈｏｓｔ/", "https://localhost/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        fs::remove(record_);
        EXPECT_TRUE(orvek::open_in_browser(c.link));
        const auto lines = recorded();
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], "argc=1");
        EXPECT_EQ(lines[1], std::string("arg=") + c.opened);
        EXPECT_EQ(lines[2], "stdin=/dev/null");
        EXPECT_EQ(lines[3], "stdout=/dev/null");
        EXPECT_EQ(lines[4], "stderr=/dev/null");
    }
}

TEST_F(BrowserLinkTest, RefusedLinksNeverReachTheOpener) {
    install_opener(0);
    const std::string refused[] = {
        "",
        "not a url",
        "/relative/path",
        "mailto:someone@example.com",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.com/",
        "orvek://app/",
        "https://user@example.com/",
        "https://:secret@example.com/",
        "https://user:secret@example.com/",
        "https://example.com/a b",
        " https://example.com/",
        "https://example.com/\t",
        "https://exam\nple.com/",
        "https://example.com\\evil",
        "https://example.com/\x7f",
        "https://example.com/\u0085",
        "https://example.com/\xff",
        std::string("https://example.com/\0x", 22),
        "https://127.0.0.256/",
        "https://example.com:65536/",
    };
    for (const auto& link : refused) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(orvek::open_in_browser(link));
    }
    EXPECT_TRUE(recorded().empty());
}

TEST_F(BrowserLinkTest, FailsUnlessTheOpenerExitsWithZero) {
    install_opener(4);
    EXPECT_FALSE(orvek::open_in_browser("https://example.com/"));
    EXPECT_EQ(recorded().size(), 5u) << "the opener did run";

    install_opener(0, "kill -9 $$");
    EXPECT_FALSE(orvek::open_in_browser("https://example.com/"));
}

// An opener that runs the browser in the foreground does not hold the caller:
// past the wait it counts as opened, and it is reaped once it ends. The stub
// first hands its process id through a FIFO, which blocks it until the test
// reads, so it is certainly still running when the wait is over; it then
// ends when the test writes to a second FIFO.
TEST_F(BrowserLinkTest, AnOpenerStillRunningAfterTheWaitCountsAsOpenedAndIsReaped) {
    const fs::path pid_fifo = dir_ / "pid";
    const fs::path go_fifo = dir_ / "go";
    ASSERT_EQ(::mkfifo(pid_fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(go_fifo.c_str(), 0600), 0);
    install_opener(0,
                   "echo $$ > '" + pid_fifo.string() + "'; read line < '" + go_fifo.string() + "'");

    EXPECT_TRUE(orvek::open_in_browser("https://example.com/", std::chrono::milliseconds(50)));

    pid_t opener = 0;
    {
        std::ifstream in(pid_fifo);
        in >> opener;
    }
    ASSERT_GT(opener, 0);
    EXPECT_EQ(::kill(opener, 0), 0) << "the opener is still running";
    {
        std::ofstream out(go_fifo);
        out << "go\n";
    }
    // The background reaper collects the ended opener: its process entry goes
    // away instead of staying behind as a zombie.
    const fs::path entry = fs::path("/proc") / std::to_string(opener);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::exists(entry) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(fs::exists(entry)) << "the ended opener was never reaped";
}

// An opener that fails at once still fails, however long the wait would be.
TEST_F(BrowserLinkTest, AnOpenerThatEndsWithinTheWaitGivesItsOutcome) {
    install_opener(0);
    EXPECT_TRUE(orvek::open_in_browser("https://example.com/", std::chrono::minutes(10)));
    install_opener(7);
    EXPECT_FALSE(orvek::open_in_browser("https://example.com/", std::chrono::minutes(10)));
}

TEST_F(BrowserLinkTest, FailsWhenNoOpenerIsFound) {
    const fs::path empty = dir_ / "empty";
    fs::create_directories(empty);
    setenv("PATH", empty.c_str(), 1);
    EXPECT_FALSE(orvek::open_in_browser("https://example.com/"));
}

}  // namespace
