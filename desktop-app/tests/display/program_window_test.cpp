// The real program under the private X display: its window as the window
// manager sees it, close-to-tray, the tray icon's click and menu, and the
// window's frames from its mapping and on the way into the workspace.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../bridge/bridge_test_support.hpp"
#include "display_harness.hpp"
#include "fake-runtime/fake_runtime.hpp"
#include "model/json_text.hpp"

// Last: the X headers define names (None, Bool, Status...) as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// How the program is started.
struct Start {
    std::optional<std::string> theme;  // the desktop's GTK theme ("Adwaita:dark")
    // The state folder of a runtime serving it; by default a folder where
    // none listens.
    std::optional<std::filesystem::path> runtime;
    bool signed_in = false;  // a session of the test's API base is stored first
};

class Program {
  public:
    explicit Program(const Start& start = {}) {
        std::string binary = ORVEK_PROGRAM_PATH;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            if (entry.starts_with("XDG_DATA_HOME=") || entry.starts_with("XDG_CACHE_HOME=") ||
                entry.starts_with("QUENDRAL_") || entry.starts_with("GTK_THEME=")) {
                continue;
            }
            env.push_back(entry);
        }
        if (start.theme) env.push_back("GTK_THEME=" + *start.theme);
        const auto config = home_.path() / "config";
        if (start.signed_in) {
            std::filesystem::create_directories(config);
            std::filesystem::permissions(config, std::filesystem::perms::owner_all);
            EXPECT_TRUE(testing::store_session(config, testing::usable_session()));
        }
        env.push_back("XDG_DATA_HOME=" + (home_.path() / "data").string());
        env.push_back("XDG_CACHE_HOME=" + (home_.path() / "cache").string());
        env.push_back("QUENDRAL_CONFIG_DIR=" + config.string());
        env.push_back("QUENDRAL_DAEMON_STATE_DIR=" +
                      start.runtime.value_or(home_.path() / "runtime").string());
        env.push_back("QUENDRAL_API_URL=" + std::string(testing::kApiBase));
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
        return poll([&] { return page_has_called(); }, "the page's first desktop call");
    }
    // Whether the page has made its first `desktop` call yet (no waiting).
    bool page_has_called() const {
        std::ifstream notes(first_call_file());
        std::string event;
        while (notes >> event) {
            if (event == "call") return true;
            notes.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        return false;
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

// One frame of a window as the X server holds it.
struct Frame {
    double light_share = 0;    // of the sampled pixels, 0 to 1
    unsigned long corner = 0;  // the pixel near the top left corner, as 0xRRGGBB
    // Sampled pixels of another colour than the corner's: none when the
    // window shows nothing but the background.
    std::size_t marks = 0;
};

// Frames of a window taken as fast as the X server hands them over: full-
// width rows at every twentieth of its height, enough to tell a light window
// from a dark one and to find anything drawn on the background, and one
// pixel near the corner, where the pages show only their background.
class FrameSampler {
  public:
    FrameSampler() : display_(XOpenDisplay(nullptr)) {
        // A window that goes away or moves off the screen mid-grab is only a
        // frame missed, not a failure.
        XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    }
    ~FrameSampler() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    FrameSampler(const FrameSampler&) = delete;
    FrameSampler& operator=(const FrameSampler&) = delete;
    bool ready() const { return display_ != nullptr; }

    // The viewable top-level window of process `pid` at least `min_width`
    // wide (the main window, not the tray icon), or 0 when none is mapped.
    ::Window viewable_window(pid_t pid, int min_width) {
        ::Window found = 0;
        for_each_child(DefaultRootWindow(display_), [&](::Window frame) {
            if (found == 0 && owned_by(frame, pid)) found = frame;
            for_each_child(frame, [&](::Window client) {
                if (found == 0 && owned_by(client, pid)) found = client;
            });
        });
        XWindowAttributes attributes{};
        if (found == 0 || !XGetWindowAttributes(display_, found, &attributes) ||
            attributes.map_state != IsViewable || attributes.width < min_width) {
            return 0;
        }
        return found;
    }

    // The window's current frame, or none when it could not be read.
    std::optional<Frame> frame(::Window window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
        Frame frame;
        XImage* corner = XGetImage(display_, window, 4, 4, 1, 1, AllPlanes, ZPixmap);
        if (corner == nullptr) return std::nullopt;
        frame.corner = XGetPixel(corner, 0, 0) & 0xffffff;
        XDestroyImage(corner);
        int light = 0, seen = 0;
        for (int row = 1; row < 20; ++row) {
            XImage* image = XGetImage(display_, window, 0, attributes.height * row / 20,
                                      attributes.width, 1, AllPlanes, ZPixmap);
            if (image == nullptr) return std::nullopt;
            for (int x = 0; x < attributes.width; x += 2) {
                const unsigned long pixel = XGetPixel(image, x, 0) & 0xffffff;
                const double luminance = 0.2126 * ((pixel >> 16) & 0xff) +
                                         0.7152 * ((pixel >> 8) & 0xff) + 0.0722 * (pixel & 0xff);
                light += luminance > 160 ? 1 : 0;
                frame.marks += pixel != frame.corner ? 1 : 0;
                ++seen;
            }
            XDestroyImage(image);
        }
        frame.light_share = seen == 0 ? 0.0 : static_cast<double>(light) / seen;
        return frame;
    }

  private:
    template <typename Visit>
    void for_each_child(::Window parent, Visit visit) {
        ::Window root = 0, up = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return;
        for (unsigned int i = 0; i < count; ++i) visit(children[i]);
        if (children != nullptr) XFree(children);
    }

    bool owned_by(::Window window, pid_t pid) {
        static const Atom wm_pid = XInternAtom(display_, "_NET_WM_PID", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) != Success ||
            data == nullptr) {
            return false;
        }
        const bool owned =
            format == 32 && items == 1 &&
            *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
        XFree(data);
        return owned;
    }

    Display* display_;
};

std::string hex_colour(unsigned long pixel) {
    char text[8];
    std::snprintf(text, sizeof text, "%06lx", pixel);
    return text;
}

// From the moment the window maps until a second after the page's first
// call, every frame is the page's own background or the page: the window
// and the web view show the background of the desktop's scheme until the
// page paints. In the dark theme no frame is a light one, in the light
// theme none is dark, and the corner is always the page's background (not
// black, not the toolkit's grey).
TEST(ProgramWindow, FromMappingOnEveryFrameIsThePagesBackgroundOrThePage) {
    struct Scheme {
        const char* theme;
        bool dark;
        unsigned long background;  // the page's surface colour
    };
    for (const Scheme& scheme :
         {Scheme{"Adwaita:dark", true, 0x171717}, Scheme{"Adwaita", false, 0xffffff}}) {
        SCOPED_TRACE(scheme.theme);
        FrameSampler sampler;
        ASSERT_TRUE(sampler.ready());
        Start start;
        start.theme = scheme.theme;
        Program program(start);
        ASSERT_GT(program.pid(), 0);
        ::Window window = 0;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (window == 0 && std::chrono::steady_clock::now() < give_up) {
            window = sampler.viewable_window(program.pid(), 600);
            if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(window, 0u) << "the main window never mapped";

        const auto mapped = std::chrono::steady_clock::now();
        const auto since_mapping = [&] {
            return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - mapped)
                                              .count());
        };
        std::size_t frames = 0, wrong_lightness = 0, wrong_corner = 0;
        std::string first_fault;
        std::optional<long long> called_ms;
        while (std::chrono::steady_clock::now() < give_up) {
            if (auto frame = sampler.frame(window)) {
                ++frames;
                const bool light = frame->light_share >= 0.5;
                const bool lightness_wrong = light == scheme.dark;
                const bool corner_wrong = frame->corner != scheme.background;
                wrong_lightness += lightness_wrong ? 1 : 0;
                wrong_corner += corner_wrong ? 1 : 0;
                if ((lightness_wrong || corner_wrong) && first_fault.empty()) {
                    first_fault = std::to_string(since_mapping()) +
                                  " ms after mapping: " + (light ? "light" : "dark") + ", corner " +
                                  hex_colour(frame->corner);
                }
            }
            if (!called_ms && program.page_has_called()) called_ms = since_mapping();
            if (called_ms && since_mapping() > *called_ms + 1000) break;
        }
        EXPECT_TRUE(called_ms.has_value()) << "the page never called";
        EXPECT_EQ(wrong_lightness, 0u)
            << (scheme.dark ? "light" : "dark") << " frames; the first " << first_fault;
        EXPECT_EQ(wrong_corner, 0u)
            << "frames whose corner is not " << hex_colour(scheme.background) << "; the first "
            << first_fault;
        // Enough frames to see a flash a few frames long.
        EXPECT_GT(frames, 20u);
    }
}

// The demo scenario `make run` serves: a device sign-in granted at the
// second poll, and every read of the workspace.
std::optional<fake::Scenario> demo_scenario() {
    std::ifstream file("tests/fake-runtime/demo-scenario.json", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    auto value = parse_json_text(text);
    if (!value) return std::nullopt;
    auto scenario = fake::read_scenario(*value);
    if (!scenario) return std::nullopt;
    return std::move(*scenario);
}

bool asked(const fake::FakeRuntime& runtime, const std::string& method, const std::string& path) {
    const auto requests = runtime.requests();
    return std::any_of(requests.begin(), requests.end(), [&](const fake::RecordedRequest& request) {
        return request.method == method &&
               request.target.substr(0, request.target.find('?')) == path;
    });
}

// On the way into the workspace the window never shows a blank frame (the
// page's background and nothing on it): once the page has painted, the
// sign-in page, or for a stored session the boot page, stays up until the
// workspace has painted. Both ways in, in both themes: a device sign-in
// (the button is pressed from the keyboard, where the sign-in page puts the
// focus) and a start with a stored session. The frames are watched until
// the workspace has shown its lists for a few seconds.
TEST(ProgramWindow, NoFrameIsBlankOnTheWayIntoTheWorkspace) {
    using Clock = std::chrono::steady_clock;
    const auto scenario = demo_scenario();
    ASSERT_TRUE(scenario.has_value()) << "the demo scenario does not load";
    for (const char* theme : {"Adwaita:dark", "Adwaita"}) {
        for (const bool signed_in : {false, true}) {
            SCOPED_TRACE(std::string(theme) +
                         (signed_in ? ", stored session" : ", device sign-in"));
            test::TempDir runtime_dir;
            auto runtime = fake::FakeRuntime::create(runtime_dir.path(), *scenario);
            ASSERT_TRUE(runtime.has_value()) << runtime.error();
            (*runtime)->start();
            FrameSampler sampler;
            ASSERT_TRUE(sampler.ready());
            Program program(
                {.theme = theme, .runtime = runtime_dir.path(), .signed_in = signed_in});
            ASSERT_GT(program.pid(), 0);
            const auto give_up = Clock::now() + std::chrono::seconds(120);
            ::Window window = 0;
            while (window == 0 && Clock::now() < give_up) {
                window = sampler.viewable_window(program.pid(), 600);
                if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_NE(window, 0u) << "the main window never mapped";

            const auto since = [](Clock::time_point from) {
                return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from)
                    .count();
            };
            std::optional<Clock::time_point> painted, pressed, listed;
            std::size_t frames = 0, blank = 0;
            std::string first_blank;
            bool ended = false;
            while (Clock::now() < give_up) {
                if (auto frame = sampler.frame(window)) {
                    ++frames;
                    if (frame->marks > 0 && !painted) painted = Clock::now();
                    if (frame->marks == 0 && painted) {
                        ++blank;
                        if (first_blank.empty()) {
                            first_blank =
                                std::to_string(since(*painted)) + " ms after the first paint";
                            if (pressed)
                                first_blank += ", " + std::to_string(since(*pressed)) +
                                               " ms after the key press";
                        }
                    }
                }
                if (!signed_in && !pressed && painted && program.page_has_called() &&
                    since(*painted) > 1500) {
                    const std::string id = program.main_window();
                    command_output("xdotool windowactivate --sync " + id);
                    command_output("xdotool key --clearmodifiers Tab Return");
                    pressed = Clock::now();
                }
                if (pressed && !asked(**runtime, "POST", "/v1/auth/device") &&
                    since(*pressed) > 10000) {
                    ADD_FAILURE() << "the key press asked for no sign-in code";
                    break;
                }
                if (!listed && asked(**runtime, "GET", "/v1/topics")) listed = Clock::now();
                if (listed && since(*listed) > 4000) {
                    ended = true;
                    break;
                }
            }
            EXPECT_TRUE(ended) << "the workspace never read its lists";
            EXPECT_EQ(blank, 0u) << "blank frames of " << frames << "; the first " << first_blank;
            EXPECT_GT(frames, 20u);
        }
    }
}

}  // namespace
}  // namespace orvek
