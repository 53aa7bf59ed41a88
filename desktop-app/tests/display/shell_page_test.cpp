// The shell in this process, with test pages on the local origin and a
// recording dispatcher: what a page script can and cannot do.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "display_harness.hpp"
#include "shell/program.hpp"
#include "version/program_version.hpp"
#include "webview/context_menu.hpp"

namespace orvek {
namespace {

using test::run_js;
using test::spin_until;

// Loads test pages into the program's real web view and checks the limits set on their scripts:
// bridge calls, navigation, network, downloads, permissions and the context menu. SetUp builds the
// program with a bridge that notes each operation's name before it answers, then waits until the
// test page has run. The tests act through run_js and compare what the script returns with the
// recorded operations, the view's address or the signals WebKit emits. The record is shared
// between the handler and the test, so both sides take the mutex. TearDown stops the runtime
// before it finishes and drops the app.
class ShellPage : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
        // Starts from empty parts, not the built-in ones, so the bridge has just the two services
        // wired below.
        ProgramParts parts;
        parts.assets = test::display_pages();
        parts.wire_bridge = [this](ShellState& shell) {
            BridgeServices& services = shell.bridge;
            // A coroutine lambda reaches its captures through the lambda object, so the stored
            // handler must outlive its calls. The request is taken by value and lives in the
            // coroutine's own frame.
            services.handle_request =
                [this](Request request) -> boost::asio::awaitable<DispatchResult> {
                std::string op(operation_wire_name(request.operation));
                {
                    // Recorded before any answer is chosen, so an operation that ends in an error
                    // still shows up in dispatched(). The inner braces release the lock before the
                    // coroutine answers.
                    std::lock_guard lock(mutex_);
                    dispatched_.push_back(op);
                }
                if (op == "session") {
                    co_return nlohmann::json{{"revision", nullptr},
                                             {"signing_out", false},
                                             {"version", kProgramVersion}};
                }
                // Every operation but session fails in this one way, which gives the tests a known
                // error to look for.
                co_return std::unexpected(make_error_reply(503, "daemon_unavailable"));
            };
            services.cached_unread_count = [] { return std::uint32_t{0}; };
        };
        instance_ = build_program({}, std::move(parts));
        ASSERT_TRUE(instance_.app->start().has_value());
        ASSERT_TRUE(
            spin_until([&] { return instance_.app->window("main") != nullptr; }, "main window"));
        view_ = instance_.app->window("main")->web_view();
        ASSERT_TRUE(test::wait_for_page(view_));
        ASSERT_TRUE(spin_until(
            [&] { return run_js(view_, "return window.__probe_loaded === true;") == true; },
            "test page"));
    }

    void TearDown() override {
        // SetUp may have stopped early, so both pointers are checked. Dropping the instance here,
        // while the fixture is still whole, matters because the handler writes to the fixture's
        // members.
        if (instance_.shell) instance_.shell->runtime.stop();
        if (instance_.app) instance_.app->finish();
        instance_ = {};
    }

    std::vector<std::string> dispatched() {
        // Returns a copy, so the caller can compare it after the lock is released.
        std::lock_guard lock(mutex_);
        return dispatched_;
    }

    std::string current_uri() const {
        const char* uri = webkit_web_view_get_uri(view_);
        return uri != nullptr ? uri : "";
    }

    test::TempDir home_;
    ProgramInstance instance_;
    WebKitWebView* view_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> dispatched_;
};

TEST_F(ShellPage, DesktopCallReachesTheDispatcherAndTheAnswerComesBack) {
    auto answer = run_js(
        view_, R"(return await window.__ORVEK__.invoke("desktop", {request: {op: "session"}});)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer,
              (nlohmann::json{
                  {"revision", nullptr}, {"signing_out", false}, {"version", kProgramVersion}}));
    // Exactly one entry: the call arrived once, and loading the page had sent no operation of its
    // own.
    EXPECT_EQ(dispatched(), std::vector<std::string>{"session"});
}

TEST_F(ShellPage, ADispatcherErrorArrivesAsStatusAndCode) {
    // The catch turns the rejection into an ordinary result. Without it the script itself would
    // fail, and the test would see run_js's error instead of the object the page receives.
    auto answer = run_js(view_, R"(
      try { await window.__ORVEK__.invoke("desktop", {request: {op: "unread", revision: "r", snapshot: true}}); }
      catch (error) { return {rejected: error}; }
      return "resolved";)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer,
              (nlohmann::json{{"rejected", {{"code", "daemon_unavailable"}, {"status", 503}}}}));
}

TEST_F(ShellPage, RefusedCallsGetPlainTextAndNeverReachTheDispatcher) {
    // Each entry breaks one thing: an unknown command, the wrong letter case, no request, a
    // request that is a string, an unknown operation, and a field that session does not take,
    // refused even when it is null. The script collects the type of each error, because refusals
    // at this level are plain strings while a dispatcher error is an object with status and code.
    auto answer = run_js(view_, R"(
      const outcomes = [];
      const calls = [
        ["plugin:window|close", {}],
        ["Desktop", {request: {op: "session"}}],
        ["desktop", {}],
        ["desktop", {request: "session"}],
        ["desktop", {request: {op: "no_such_op"}}],
        ["desktop", {request: {op: "session", snapshot: null}}],
      ];
      for (const [command, args] of calls) {
        try { await window.__ORVEK__.invoke(command, args); outcomes.push("resolved"); }
        catch (error) { outcomes.push(typeof error); }
      }
      return outcomes;)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer,
              nlohmann::json::array({"string", "string", "string", "string", "string", "string"}));
    EXPECT_TRUE(dispatched().empty());
}

TEST_F(ShellPage, ShellReadyIsAnsweredByTheCommandItself) {
    // The first call resolves with null. The second is refused with a status and code, not with
    // plain text, so it got as far as the command's own check of its fields. Neither call may show
    // up in the dispatcher's record.
    auto answer = run_js(view_, R"(
      const ok = await window.__ORVEK__.invoke("desktop", {request: {op: "shell_ready", document: "0", revision: null}});
      let refused;
      try { await window.__ORVEK__.invoke("desktop", {request: {op: "shell_ready", document: "-1"}}); }
      catch (error) { refused = error; }
      return {ok, refused};)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer,
              (nlohmann::json{{"ok", nullptr},
                              {"refused", {{"code", "invalid_request"}, {"status", 400}}}}));
    EXPECT_TRUE(dispatched().empty());
}

TEST_F(ShellPage, TheInvokeGlobalIsFrozenAndCannotBeReplaced) {
    // Writing to a frozen object throws in strict mode and is silently ignored otherwise, so each
    // attempt has its own try and the result is judged afterwards. The saved reference proves that
    // the global is still the same object. The last call maps any native answer to "native", so
    // the session's content does not matter here.
    auto answer = run_js(view_, R"(
      const before = window.__ORVEK__;
      try { window.__ORVEK__ = {invoke: () => "fake"}; } catch (e) {}
      try { delete window.__ORVEK__; } catch (e) {}
      try { before.invoke = () => "fake"; } catch (e) {}
      return {
        frozen: Object.isFrozen(window.__ORVEK__),
        same: window.__ORVEK__ === before,
        keys: Object.keys(window.__ORVEK__),
        answer: await window.__ORVEK__.invoke("desktop", {request: {op: "session"}}).then(() => "native"),
      };)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // The inner braces around "invoke" make a JSON array with one string, matching what
    // Object.keys returns.
    EXPECT_EQ(*answer,
              (nlohmann::json{
                  {"frozen", true}, {"same", true}, {"keys", {"invoke"}}, {"answer", "native"}}));
}

TEST_F(ShellPage, WindowOpenAndBlankTargetsOpenNoWindow) {
    // Counts GTK's top-level windows before and after, which would also reveal a window the app
    // does not know by name. Freeing the list frees only its nodes; the windows stay with GTK.
    GList* before = gtk_window_list_toplevels();
    guint toplevels = g_list_length(before);
    g_list_free(before);
    auto answer = run_js(view_, R"(
      const opened = window.open("orvek://app/index.html", "_blank");
      document.getElementById("blank-link").click();
      return {opened: opened === null ? null : "window"};)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["opened"], nullptr);
    // Let whatever the page asked for arrive; nothing may come of it.
    ASSERT_TRUE(run_js(view_, "return 1;").has_value());
    GList* after = gtk_window_list_toplevels();
    EXPECT_EQ(g_list_length(after), toplevels);
    g_list_free(after);
    // The blank-target link must not fall back to loading in this window either.
    EXPECT_EQ(current_uri(), "orvek://app/index.html");
    EXPECT_TRUE(instance_.app->window("main") != nullptr);
}

// Filled by record_decision. The hook's id is kept so that the test can remove the hook before
// this object goes out of scope.
struct PolicyDecisions {
    std::vector<std::string> asked;
    gulong hook = 0;
};

// An emission hook runs before the connected handlers, so it sees a decision even when the
// program's own handler ends the emission. The parameters are the view, the decision and its type.
// Returning TRUE keeps the hook installed; FALSE would remove it after one call.
gboolean record_decision(GSignalInvocationHint*, guint count, const GValue* params, gpointer data) {
    if (count < 3) return TRUE;
    auto* decision = static_cast<WebKitPolicyDecision*>(g_value_get_object(&params[1]));
    // The type has to be checked before the cast below, since a response decision is a different
    // class and carries no navigation action.
    if (g_value_get_enum(&params[2]) != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return TRUE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    static_cast<PolicyDecisions*>(data)->asked.emplace_back(
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    return TRUE;
}

TEST_F(ShellPage, NavigationToAnotherOriginOrAnOldDocumentIsRefused) {
    PolicyDecisions decisions;
    guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    decisions.hook = g_signal_add_emission_hook(signal, 0, record_decision, &decisions, nullptr);
    std::vector<std::string> committed;
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK needs. Only
    // committed loads are noted, as a refused navigation never gets that far.
    gulong on_load = g_signal_connect(
        view_, "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent e, std::vector<std::string>* out) {
            if (e == WEBKIT_LOAD_COMMITTED) out->emplace_back(webkit_web_view_get_uri(view));
        }),
        &committed);

    // Three kinds of target: a foreign site, the local origin with a document number other than
    // the current one, and the local scheme with another host.
    for (const char* target : {"https://example.com/", "orvek://app/index.html?orvek_document=1",
                               "orvek://other/index.html"}) {
        // The count is taken before the script runs, so the wait ends on the decision for this
        // target and not on an earlier one.
        std::size_t asked = decisions.asked.size();
        ASSERT_TRUE(run_js(view_, std::string("location.href = \"") + target + "\"; return 1;")
                        .has_value());
        ASSERT_TRUE(spin_until([&] { return decisions.asked.size() > asked; },
                               std::string("decision on ") + target));
        EXPECT_EQ(decisions.asked.back(), target);
        // The page that asked is still there, at its address.
        EXPECT_EQ(run_js(view_, R"(return document.getElementById("marker") !== null;)"), true)
            << target;
        EXPECT_EQ(current_uri(), "orvek://app/index.html") << target;
    }
    // The same way, the current document of the local origin loads.
    ASSERT_TRUE(
        run_js(view_, R"(location.href = "orvek://app/inline.html"; return 1;)").has_value());
    // This is the counter-check: the same kind of script does navigate when the target is allowed.
    // The list holds only this address, so none of the three refused targets was ever committed.
    ASSERT_TRUE(spin_until([&] { return !committed.empty(); }, "allowed navigation"));
    EXPECT_EQ(committed, std::vector<std::string>{"orvek://app/inline.html"});
    // Both callbacks write into local variables of this test, so they must be gone before it
    // returns.
    g_signal_handler_disconnect(view_, on_load);
    g_signal_remove_emission_hook(signal, decisions.hook);
}

TEST_F(ShellPage, InlineScriptIsBlockedByThePolicy) {
    webkit_web_view_load_uri(view_, "orvek://app/inline.html");
    ASSERT_TRUE(test::wait_for_page(view_));
    // The flag shows that scripts do run on this page, so a missing inline flag below means the
    // inline script was blocked and not that scripting is off.
    ASSERT_TRUE(
        spin_until([&] { return run_js(view_, "return window.__probe_loaded === true;") == true; },
                   "inline page"));
    auto answer = run_js(view_, R"(return {ran: window.__inline_ran === true,
                                          directives: window.__violations.map(v => v.directive)};)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["ran"], false);
    bool script_violation = false;
    for (const auto& directive : (*answer)["directives"]) {
        // Compared by prefix, because an engine may report the narrower script-src-elem for the
        // same policy.
        script_violation =
            script_violation || directive.get<std::string>().starts_with("script-src");
    }
    EXPECT_TRUE(script_violation) << answer->dump();
}

TEST_F(ShellPage, NoConnectionToTheLoopbackLeavesThePage) {
    // Non-blocking, so that the accept at the end returns at once when nobody has connected.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::string origin = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    // Tries fetch, XMLHttpRequest and WebSocket in turn. A refusal may come as a thrown exception
    // or as an error event, depending on the interface, so both paths end in "refused". The
    // violations are read last, after all three attempts have settled.
    auto answer = run_js(view_, R"(
      const outcomes = {};
      try { await fetch("http://)" + origin +
                                    R"(/x"); outcomes.fetch = "connected"; }
      catch (error) { outcomes.fetch = "refused"; }
      outcomes.xhr = await new Promise((resolve) => {
        const request = new XMLHttpRequest();
        try {
          request.open("GET", "http://)" +
                                    origin + R"(/y");
          request.onload = () => resolve("connected");
          request.onerror = () => resolve("refused");
          request.send();
        } catch (error) { resolve("refused"); }
      });
      outcomes.socket = await new Promise((resolve) => {
        try {
          const socket = new WebSocket("ws://)" +
                                    origin + R"(/z");
          socket.onopen = () => resolve("connected");
          socket.onerror = () => resolve("refused");
        } catch (error) { resolve("refused"); }
      });
      outcomes.directives = window.__violations.map(v => v.directive);
      return outcomes;)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["fetch"], "refused");
    EXPECT_EQ((*answer)["xhr"], "refused");
    EXPECT_EQ((*answer)["socket"], "refused");
    // The policy, not a missing server, refused them: each refusal that
    // reached the page as an event names connect-src.
    bool connect_violation = false;
    for (const auto& directive : (*answer)["directives"]) {
        connect_violation =
            connect_violation || directive.get<std::string>().starts_with("connect-src");
    }
    EXPECT_TRUE(connect_violation) << answer->dump();
    // Nothing reached the listener.
    int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // The kernel completes a connection to a listening socket before anyone accepts it, so one
    // that had got through would be waiting in the queue here. A negative result means the queue
    // is empty.
    EXPECT_LT(accepted, 0);
    if (accepted >= 0) ::close(accepted);
    ::close(listener);
}

// The web content processes this program started, by their parent.
std::vector<pid_t> web_processes() {
    // Reads /proc directly and finds only direct children of this process. A process that ends
    // during the walk leaves an empty line, which the parenthesis check skips.
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        // Process folders have purely numeric names; everything else in /proc is passed over.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The command name stands in parentheses and may itself contain some, so the last closing
        // one marks its end. From "4211 (WebKitWebProces) S 4200" this takes the name between
        // them, skips the parenthesis and the space, and reads state S and parent 4200.
        auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t parent = 0;
        rest >> state >> parent;
        // The kernel keeps only 15 characters of a command name, so the last letter of
        // WebKitWebProcess is cut off. Comparing with the full name would match nothing.
        if (parent == ::getpid() && comm.starts_with("WebKitWebProces"))
            found.push_back(std::stoi(name));
    }
    return found;
}

TEST_F(ShellPage, ACrashedWebProcessReloadsTheSameAddress) {
    // A mark in the page's global object. It disappears with the web process, so its absence later
    // proves a new document and not merely a page that is still loaded.
    ASSERT_EQ(run_js(view_, "window.__before_crash = true; return true;"), true);
    auto processes = web_processes();
    ASSERT_FALSE(processes.empty());
    for (pid_t pid : processes) ::kill(pid, SIGKILL);
    ASSERT_TRUE(spin_until(
        [&] {
            // While the process is down the script may fail, which only means another round. The
            // wait ends at true and false together: the page has loaded again and the old mark is
            // gone.
            auto state = run_js(
                view_, "return [window.__probe_loaded === true, window.__before_crash === true];");
            return state && *state == nlohmann::json::array({true, false});
        },
        "page reloaded after the crash"));
    EXPECT_EQ(current_uri(), "orvek://app/index.html");
    // The reloaded page must have a working bridge too, not just its content.
    auto answer = run_js(
        view_, R"(return await window.__ORVEK__.invoke("desktop", {request: {op: "session"}});)");
    EXPECT_TRUE(answer.has_value() && answer->is_object());
}

TEST_F(ShellPage, PermissionRequestsAreDeniedAndDevelopmentToolsAreOff) {
    // An interface that is missing counts as denied. For geolocation only error code 1, permission
    // denied, gives "denied"; code 2 would give "failed:2" and fail the comparison, so an
    // unavailable position cannot pass for a refusal.
    auto answer = run_js(view_, R"(
      const notification = typeof Notification === "undefined" ? "denied" : await Notification.requestPermission();
      const location = await new Promise((resolve) => {
        if (!navigator.geolocation) { resolve("denied"); return; }
        navigator.geolocation.getCurrentPosition(() => resolve("granted"), (error) => resolve(error.code === 1 ? "denied" : "failed:" + error.code));
      });
      let media = "denied";
      if (navigator.mediaDevices && navigator.mediaDevices.getUserMedia) {
        media = await navigator.mediaDevices.getUserMedia({audio: true}).then(() => "granted", (error) => "denied");
      }
      return {notification, location, media};)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(
        *answer,
        (nlohmann::json{{"location", "denied"}, {"media", "denied"}, {"notification", "denied"}}));
    EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view_)));
}

TEST_F(ShellPage, DownloadsAreCancelled) {
    struct Seen {
        int started = 0;
        int cancelled = 0;
    } seen;
    // WebKit announces downloads on the context, not on the view that caused them.
    WebKitWebContext* context = webkit_web_view_get_context(view_);
    gulong handler = g_signal_connect(
        context, "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, Seen* out) {
            ++out->started;
            // Cancelling is reported through the download's own failed signal, so each download
            // gets a handler as soon as it starts.
            g_signal_connect(download, "failed",
                             G_CALLBACK(+[](WebKitDownload*, GError* error, Seen* out) {
                                 // Other failures, such as a write error, are not counted, and the
                                 // wait below would then run out.
                                 if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                                     WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
                                     ++out->cancelled;
                                 }
                             }),
                             out);
        }),
        &seen);
    // The link points to the page's own origin, so it is the download attribute that makes this a
    // download and not a foreign address.
    ASSERT_TRUE(run_js(view_, R"(
      const link = document.createElement("a");
      link.href = "./probe.js";
      link.download = "probe.js";
      document.body.appendChild(link);
      link.click();
      return true;)")
                    .has_value());
    ASSERT_TRUE(spin_until([&] { return seen.cancelled > 0; }, "download cancelled"));
    EXPECT_EQ(seen.started, 1);
    g_signal_handler_disconnect(context, handler);
    // The page stays where it was.
    EXPECT_EQ(current_uri(), "orvek://app/index.html");
}

TEST_F(ShellPage, WebDataFolderIsOwnerOnly) {
    struct stat info {};
    auto folder = home_.path() / "data" / "com.tallowmeric.orvek" / "webview";
    // lstat does not follow links, so a symbolic link in this place would fail the directory check
    // instead of passing for its target.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask leaves just the permission bits, without the file type that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    auto cache = home_.path() / "cache" / "com.tallowmeric.orvek" / "webview";
    ASSERT_EQ(::lstat(cache.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// What the web view's own context menu offers where the person
// right-clicks (a real click of the X server's pointer): nothing on the
// page, "Copy" on selected text, the editing items in a text field; never
// an item that navigates, reloads or stops the page. The reload keys do
// nothing.
TEST_F(ShellPage, TheContextMenuOnlyEditsAndCopiesText) {
    auto added = run_js(view_, R"(
      document.body.insertAdjacentHTML("beforeend",
        '<p id="words" style="font-size: 40px">Some words</p><textarea id="field" rows="3"></textarea>');
      return true;)");
    ASSERT_TRUE(added.has_value()) << added.error();

    // How many menus the web view asked for, and each that would show, as
    // its stock actions.
    struct Seen {
        // Counts every request for a menu, while menus gets an entry only when the emission
        // reaches this test's handler. A request that the program ends itself raises asked alone.
        std::size_t asked = 0;
        std::vector<std::vector<WebKitContextMenuAction>> menus;
    } seen;
    const guint signal = g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW);
    // The hook sees each request before any handler can end it, which gives right_click something
    // to wait for even where no menu is to appear.
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        +[](GSignalInvocationHint*, guint, const GValue*, gpointer into) -> gboolean {
            ++static_cast<Seen*>(into)->asked;
            return TRUE;
        },
        &seen, nullptr);
    const gulong handler = g_signal_connect(
        view_, "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                       Seen* into) -> gboolean {
            std::vector<WebKitContextMenuAction> actions;
            for (GList* node = webkit_context_menu_get_items(menu); node != nullptr;
                 node = node->next) {
                auto* item = static_cast<WebKitContextMenuItem*>(node->data);
                // Separators carry no action, so they are left out of the comparison.
                if (!webkit_context_menu_item_is_separator(item))
                    actions.push_back(webkit_context_menu_item_get_stock_action(item));
            }
            into->menus.push_back(std::move(actions));
            return TRUE;  // the test shows no menu
        }),
        &seen);

    // xdotool works in screen coordinates, while the page reports points relative to the view. The
    // view's origin is added to each point: with an origin of (100, 50), the page's [300, 400]
    // becomes 400 and 450.
    gint origin_x = 0, origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view_)), &origin_x, &origin_y);
    // Right-clicks a point of the element with this id (after selecting a
    // word there with a double click, when `select`), or of the page's empty
    // part without one, and waits until the web view has asked for its menu.
    const auto right_click = [&](const std::string& id, bool select) {
        const std::size_t asked = seen.asked + 1;
        // Aims at most 40 pixels into the element, so that a wide paragraph is hit on its text and
        // not in the blank space beside it. A box 600 wide starting at 8 gives 48.
        auto point = run_js(view_, id.empty() ? "return [300, 400];" : R"(
          const box = document.getElementById(")" + id + R"(").getBoundingClientRect();
          return [Math.round(box.left + Math.min(box.width / 2, 40)), Math.round(box.top + box.height / 2)];)");
        ASSERT_TRUE(point.has_value()) << point.error();
        // The sync option waits until the pointer has moved. The optional double click selects a
        // word first, so the right click that follows finds a selection.
        const std::string command = "xdotool mousemove --sync " +
                                    std::to_string(origin_x + (*point)[0].get<int>()) + " " +
                                    std::to_string(origin_y + (*point)[1].get<int>()) +
                                    (select ? " click --repeat 2 1" : "") + " click 3";
        // The clicks are queued at the X server before the loop turns again.
        ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, nullptr, nullptr));
        // Waits for exactly one more request, so each right click is matched with its own menu
        // before the next input is sent.
        ASSERT_TRUE(spin_until([&] { return seen.asked == asked; }, "the menu of " + id));
    };

    right_click("", false);
    right_click("words", true);
    // F5 and Ctrl+R reload nothing either; the next right-click tells that
    // the keys went through.
    ASSERT_TRUE(run_js(view_, "window.__kept = true; return true;").has_value());
    ASSERT_TRUE(
        g_spawn_command_line_sync("xdotool key F5 ctrl+r", nullptr, nullptr, nullptr, nullptr));
    right_click("field", false);
    g_signal_remove_emission_hook(signal, hook);
    // A reload by either key would show here as a load in progress, or in the next check as a lost
    // mark.
    EXPECT_FALSE(webkit_web_view_is_loading(view_));
    EXPECT_EQ(run_js(view_, "return window.__kept === true;"), true);
    g_signal_handler_disconnect(view_, handler);

    // Three right clicks but two menus: the one on the empty part of the page was ended before it
    // reached this test's handler.
    ASSERT_EQ(seen.menus.size(), 2u);
    EXPECT_EQ(seen.menus[0], std::vector<WebKitContextMenuAction>{WEBKIT_CONTEXT_MENU_ACTION_COPY});
    // A set, because neither order nor repeats matter. Further items may be present, as long as
    // the last loop finds that keeps_context_menu_action accepts each of them.
    const std::set<WebKitContextMenuAction> field(seen.menus[1].begin(), seen.menus[1].end());
    for (WebKitContextMenuAction editing :
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}) {
        EXPECT_TRUE(field.contains(editing)) << editing;
    }
    for (const auto& menu : seen.menus) {
        for (WebKitContextMenuAction action : menu) {
            EXPECT_TRUE(webview::keeps_context_menu_action(action)) << action;
        }
    }
    EXPECT_EQ(current_uri(), "orvek://app/index.html");
}

}  // namespace
}  // namespace orvek
