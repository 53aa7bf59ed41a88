// The real program under the private X display: its window as the window
// manager sees it, close-to-tray, and the tray icon's click and menu.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display_harness.hpp"

extern char** environ;

namespace orvek {
namespace {

std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

bool found(bool value) { return value; }
bool found(const std::string& value) { return !value.empty(); }

// Polls `probe` until it finds something; the guard is for a hung program.
template <typename Probe>
auto poll(Probe probe, const char* what) -> decltype(probe()) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < give_up) {
        if (auto value = probe(); found(value)) return value;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "never happened: " << what;
    return {};
}

class Program {
  public:
    Program() {
        std::string binary = ORVEK_PROGRAM_PATH;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            if (entry.starts_with("XDG_DATA_HOME=") || entry.starts_with("XDG_CACHE_HOME=") ||
                entry.starts_with("QUENDRAL_")) {
                continue;
            }
            env.push_back(entry);
        }
        env.push_back("XDG_DATA_HOME=" + (home_.path() / "data").string());
        env.push_back("XDG_CACHE_HOME=" + (home_.path() / "cache").string());
        env.push_back("QUENDRAL_CONFIG_DIR=" + (home_.path() / "config").string());
        env.push_back("QUENDRAL_DAEMON_STATE_DIR=" + (home_.path() / "runtime").string());
        env.push_back("NO_AT_BRIDGE=1");
        env.push_back("ORVEK_STARTUP_PROBE=" + first_call_file());
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        char* argv[] = {binary.data(), nullptr};
        if (::posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
    }
    ~Program() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // Waits for the page's first `desktop` call: its first render's
    // `shell_ready`, which confirms that nobody is signed in. The notes file
    // also holds the start-up steps noted before it.
    bool page_reported() {
        return poll(
            [&] {
                std::ifstream notes(first_call_file());
                std::string event;
                while (notes >> event) {
                    if (event == "call") return true;
                    notes.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
                }
                return false;
            },
            "the page's first desktop call");
    }
    bool running() {
        if (status_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return !status_;
    }
    std::optional<int> wait_for_exit() {
        poll([&] { return !running(); }, "program exit");
        if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
        return WEXITSTATUS(*status_);
    }

    // The id of the program's visible window titled "ORVEK" (xwininfo names
    // the title; the tray icon's own small window has none).
    std::string main_window() {
        return poll(
            [&]() -> std::string {
                std::istringstream ids(command_output("xdotool search --onlyvisible --pid " +
                                                      std::to_string(pid_) + " --name '^ORVEK$'"));
                std::string id;
                while (ids >> id) {
                    if (command_output("xwininfo -id " + id).find("\"ORVEK\"") != std::string::npos)
                        return id;
                }
                return {};
            },
            "main window mapped");
    }

    // The id of the tray icon's window inside the tray.
    std::string tray_icon() {
        return poll(
            [&]() -> std::string {
                std::istringstream ids(command_output("xdotool search --pid " +
                                                      std::to_string(pid_) + " --class orvek"));
                std::string id;
                while (ids >> id) {
                    auto info = command_output("xwininfo -id " + id);
                    std::smatch m;
                    static const std::regex width(R"(Width: (\d+))");
                    if (info.find("IsViewable") == std::string::npos ||
                        !std::regex_search(info, m, width))
                        continue;
                    if (info.find("\"ORVEK\"") != std::string::npos) continue;
                    if (std::stoi(m[1]) <= 64) return id;
                }
                return {};
            },
            "tray icon");
    }

  private:
    std::string first_call_file() const { return (home_.path() / "first-call").string(); }

    test::TempDir home_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string map_state(const std::string& window) {
    static const std::regex state(R"(Map State: (\w+))");
    std::smatch m;
    std::string info = command_output("xwininfo -id " + window);
    return std::regex_search(info, m, state) ? m[1].str() : "";
}

// The program's main window and tray icon.
struct ProgramWindows {
    std::string window;
    std::string tray;
};

// Finds both, then closes the main window (which only hides it) and waits
// until it is unmapped.
void find_and_hide_main_window(Program& program, ProgramWindows& found) {
    found.window = program.main_window();
    ASSERT_FALSE(found.window.empty());
    found.tray = program.tray_icon();
    ASSERT_FALSE(found.tray.empty());
    command_output("wmctrl -i -c " + found.window);
    ASSERT_TRUE(poll([&] { return map_state(found.window) == "IsUnMapped"; }, "window hidden"));
}

TEST(ProgramWindow, MappedAsOrvekAt1040x700WithMinimum680x500) {
    Program program;
    ASSERT_GT(program.pid(), 0);
    std::string window = program.main_window();
    ASSERT_FALSE(window.empty());
    std::string info = command_output("xwininfo -id " + window);
    EXPECT_NE(info.find("Width: 1040"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 700"), std::string::npos) << info;
    EXPECT_NE(command_output("xprop -id " + window + " WM_NAME").find("\"ORVEK\""),
              std::string::npos);
    std::string hints = command_output("xprop -id " + window + " WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("minimum size: 680 by 500"), std::string::npos) << hints;
    EXPECT_TRUE(program.running());
}

// The page confirms its document with its first render; closing the window
// then only hides it, and a tray click shows that same page again. A page
// that never confirmed is reloaded instead, and the window stays hidden
// until the new page confirms: that path is covered by the reopen display
// tests, with test pages that confirm only when told.
TEST(ProgramWindow, ClosingHidesTheWindowAndATrayClickShowsTheConfirmedPageAgain) {
    Program program;
    ASSERT_TRUE(program.page_reported());
    ProgramWindows found;
    ASSERT_NO_FATAL_FAILURE(find_and_hide_main_window(program, found));
    const auto& [window, tray] = found;
    EXPECT_TRUE(program.running());
    command_output("xdotool mousemove --window " + tray + " 8 8 click 1");
    EXPECT_TRUE(poll([&] { return map_state(window) == "IsViewable"; }, "window shown again"));
    EXPECT_TRUE(program.running());
}

// Opens the tray icon's context menu and waits until it is shown.
void open_tray_menu(Program& program, const ProgramWindows& found) {
    command_output("xdotool mousemove --window " + found.tray + " 8 8 click 3");
    std::string menu = poll(
        [&]() -> std::string {
            std::istringstream ids(command_output("xdotool search --onlyvisible --pid " +
                                                  std::to_string(program.pid()) +
                                                  " --class orvek"));
            std::string id, shown;
            while (ids >> id) {
                if (id != found.window && id != found.tray &&
                    command_output("xwininfo -id " + id).find("IsViewable") != std::string::npos) {
                    shown = id;
                }
            }
            return shown;
        },
        "tray menu");
    ASSERT_FALSE(menu.empty());
}

// The menu's last item "Quit ORVEK" is chosen with the arrow keys, or with the
// accelerator it shows, Ctrl+Q, while the menu is open.
TEST(ProgramWindow, TrayMenuQuitEndsWithZeroEvenWhenHidden) {
    for (const char* keys : {"Up Return", "ctrl+q"}) {
        SCOPED_TRACE(keys);
        Program program;
        ProgramWindows found;
        ASSERT_NO_FATAL_FAILURE(find_and_hide_main_window(program, found));
        ASSERT_NO_FATAL_FAILURE(open_tray_menu(program, found));
        command_output(std::string("xdotool key --clearmodifiers ") + keys);
        EXPECT_EQ(program.wait_for_exit(), 0);
    }
}

}  // namespace
}  // namespace orvek
