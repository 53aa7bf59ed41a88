// The reopen gate and the unread watcher in a real window: the shell runs in
// this process with the real bridge against the fake runtime over the real
// socket, the test pages on the local origin, and a shortened watcher period.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "../bridge/bridge_test_support.hpp"
#include "display_harness.hpp"
#include "shell/program.hpp"
#include "shell/reopen_gate.hpp"
#include "shell/shell_setup.hpp"
#include "shell/tray_title.hpp"
#include "shell/unread_watcher.hpp"

namespace orvek::test {
// Runs the whole shell and checks when a hidden window may come back at once and when it first
// needs a fresh document. Each test calls start, which builds the program and waits for a visible
// main window; boot_page then plays the front end's part, and click_tray asks for the window
// again. The gate in the shell's state ties these together: page reports confirm it, a 401 on the
// unread read marks it stale, and the tray click acts on it. TearDown stops the program before it
// drops the fake runtime.
webview::AssetTable display_pages();
}

namespace orvek {
namespace {

using test::run_js;
using test::spin_until;

// There is no SetUp, because each test picks its own watcher period and unread count. The helpers
// that use ASSERT return void, as a fatal assertion requires.
class ReopenDisplay : public ::testing::Test {
  protected:
    // Starts the program with a stored session, the fake answering unread
    // with `unread`, and the watcher on `period`.
    void start(std::chrono::milliseconds period, unsigned unread) {
        // Both folders lie in the test's own temporary folder. Their mode is set in a separate
        // step after creation, since the umask decides the mode create_directories leaves. The
        // variables below belong to the whole process, so they are overwritten for each test and
        // set before the program is built.
        const auto config = home_.path() / "config";
        const auto state = home_.path() / "state";
        for (const auto& folder : {config, state}) {
            std::filesystem::create_directories(folder);
            ::chmod(folder.c_str(), 0700);
        }
        ::setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
        ::setenv("QUENDRAL_CONFIG_DIR", config.c_str(), 1);
        ::setenv("QUENDRAL_DAEMON_STATE_DIR", state.c_str(), 1);
        ::setenv("QUENDRAL_API_URL", std::string(testing::kApiBase).c_str(), 1);
        ::unsetenv("QUENDRAL_TOKEN");
        ::unsetenv("QUENDRAL_AGENT_ONLY");

        const Session session = testing::usable_session();
        ASSERT_TRUE(testing::store_session(config, session));
        // Worked out here from the stored session, independently of the shell, so that boot_page
        // can compare it with the revision the page is told.
        revision_ = revision_of(testing::kApiBase, session);

        // The fake is created on the same state folder that QUENDRAL_DAEMON_STATE_DIR names, and
        // it runs before the program starts.
        auto runtime = fake::FakeRuntime::create(state, unread_scenario(unread));
        ASSERT_TRUE(runtime.has_value()) << runtime.error();
        fake_ = std::move(*runtime);
        fake_->start();

        ProgramParts parts = built_in_parts();
        parts.assets = test::display_pages();
        instance_ = build_program({}, std::move(parts));
        // The schedule lives in the shell that build_program has just made, so the period can be
        // set only now, and it is set before the app starts.
        instance_.shell->watch_schedule.period = period;
        ASSERT_TRUE(instance_.app->start().has_value());
        // A successful start does not yet mean that there is a window. The view is fetched only
        // once the window exists, because window() returns null until then.
        ASSERT_TRUE(spin_until([&] { return window() != nullptr; }, "main window"));
        view_ = window()->web_view();
        ASSERT_TRUE(page_loaded());
        ASSERT_TRUE(spin_until([&] { return window()->is_visible(); }, "window shown"));
    }

    // Also runs when start failed half way, so either pointer may still be null. The runtime stops
    // first, then the app finishes, and the fake goes last so that the program never outlives its
    // peer.
    void TearDown() override {
        if (instance_.shell) instance_.shell->runtime.stop();
        if (instance_.app) instance_.app->finish();
        instance_ = {};
        fake_.reset();
    }

    static fake::Scenario unread_scenario(unsigned unread) {
        fake::Scenario scenario;
        scenario.routes = {testing::route("GET", "/local/v1/unread",
                                          {testing::json_answer({{"unread_count", unread}})})};
        return scenario;
    }

    webview::Window* window() const { return instance_.app->window("main"); }
    GateState& gate() const { return instance_.shell->gate; }
    // Returns a copy made while the lock is held, so the caller can read the fields together
    // without holding it. Two calls may see two different states; a test that compares several
    // fields of one moment keeps a single copy.
    ReopenGate gate_now() const {
        GateLock lock(gate());
        return lock.gate();
    }
    std::optional<std::string> tray_title() const { return instance_.app->tray("orvek")->title(); }
    std::string tray_tooltip() const { return instance_.app->tray("orvek")->tooltip(); }
    std::string address() const {
        const char* uri = webkit_web_view_get_uri(view_);
        return uri != nullptr ? uri : "";
    }

    bool page_loaded() {
        // Waiting for the load is not enough, as the test page sets its flag from a script. A
        // script error compares unequal to true, so the polling simply goes on.
        return test::wait_for_page(view_) &&
               spin_until(
                   [&] { return run_js(view_, "return window.__probe_loaded === true;") == true; },
                   "test page");
    }

    // What the front end does as it boots: report the document with nobody
    // shown, read the session, then report the session's revision.
    void boot_page(DocumentNumber document) {
        // The document number crosses the bridge as a string: document 1 is sent as "1", not as a
        // bare number.
        const std::string number = std::to_string(document);
        auto first = run_js(view_, R"(return await window.__ORVEK__.invoke("desktop",
            {request: {op: "shell_ready", document: ")" +
                                       number + R"(", revision: null}});)");
        ASSERT_TRUE(first.has_value()) << first.error();
        // A report with a null revision still counts as a confirmation: it ends the reload and
        // takes confirmed out of its unset state. Only after that does the page go on to the
        // session.
        ASSERT_TRUE(
            spin_until([&] { return !gate_now().reloading && !gate_now().confirmed.is_unset(); },
                       "first confirmation"));
        auto session = run_js(view_, R"(
            const s = await window.__ORVEK__.invoke("desktop", {request: {op: "session"}});
            await window.__ORVEK__.invoke("desktop",
                {request: {op: "shell_ready", document: ")" +
                                         number + R"(", revision: s.revision}});
            return s.revision;)");
        ASSERT_TRUE(session.has_value()) << session.error();
        ASSERT_EQ(*session, revision_);
        ASSERT_TRUE(spin_until([&] { return gate_now().confirmed.same_as(revision_); },
                               "session confirmed"));
    }

    // The text exists only in the live document, so it shows later whether the page was kept or
    // replaced.
    void type_text() {
        auto typed = run_js(view_, R"(
            const input = document.createElement("input");
            input.id = "typed";
            document.body.append(input);
            input.value = "half a message";
            return input.value;)");
        ASSERT_EQ(typed, "half a message");
    }

    nlohmann::json typed_text() {
        // Gives null when the field is gone. The fallback string equals neither value the tests
        // expect, so a failed script cannot pass as a kept or a lost text.
        auto typed = run_js(view_, R"(return document.getElementById("typed")?.value ?? null;)");
        EXPECT_TRUE(typed.has_value()) << typed.error();
        return typed.value_or("script failed");
    }

    // Hands the release of the left button straight to the handler, so no tray host is needed.
    void click_tray() {
        webview::TrayIconEvent release{webview::TrayIconEvent::Kind::click,
                                       webview::TrayIconEvent::Button::left,
                                       webview::TrayIconEvent::State::up};
        handle_tray_click(*instance_.shell, instance_.app, release);
    }

    // Declared first and therefore destroyed last, after everything that keeps files in it.
    test::TempDir home_;
    std::string revision_;
    std::unique_ptr<fake::FakeRuntime> fake_;
    ProgramInstance instance_;
    WebKitWebView* view_ = nullptr;
};

TEST_F(ReopenDisplay, HiddenWindowKeepsTheTrayTitleFresh) {
    start(std::chrono::milliseconds(150), 7);
    boot_page(0);
    // While the window is shown the title is absent, not an empty string, even though the fake
    // would answer 7.
    EXPECT_EQ(tray_title(), std::nullopt);
    EXPECT_EQ(tray_tooltip(), "ORVEK");
    window()->hide();
    EXPECT_TRUE(spin_until([&] { return tray_title() == " 7"; }, "tray title \" 7\""));
    // The tooltip carries the count too, for trays that show no title.
    EXPECT_EQ(tray_tooltip(), tray_tooltip_text(7, system_tray_language()));
    fake_->set_scenario(unread_scenario(150));
    EXPECT_TRUE(spin_until([&] { return tray_title() == " 99+"; }, "tray title \" 99+\""));
    EXPECT_EQ(tray_tooltip(), tray_tooltip_text(150, system_tray_language()));
    EXPECT_FALSE(window()->is_visible());
    // Of all that the fake recorded, nothing but the unread read may appear, though the watcher
    // made many passes.
    for (const auto& request : fake_->requests_after_identity()) {
        EXPECT_EQ(request.target, "/local/v1/unread");
        EXPECT_TRUE(testing::is_local_read(request));
    }
}

TEST_F(ReopenDisplay, RevokedSessionComesBackOnAFreshDocument) {
    start(std::chrono::milliseconds(150), 7);
    boot_page(0);
    type_text();
    window()->hide();
    ASSERT_TRUE(spin_until([&] { return tray_title() == " 7"; }, "tray title \" 7\""));

    fake::Scenario revoked;
    revoked.routes = {
        testing::route("GET", "/local/v1/unread", {testing::failure_answer(401, "unauthorized")})};
    fake_->set_scenario(std::move(revoked));
    ASSERT_TRUE(spin_until([&] { return gate_now().stale; }, "gate stale"));
    EXPECT_FALSE(window()->is_visible());  // the watcher never shows the window

    click_tray();
    ASSERT_TRUE(
        spin_until([&] { return address() == "orvek://app/?orvek_document=1"; }, "fresh document"));
    ASSERT_TRUE(page_loaded());
    // Loading the new document does not settle the gate. It waits for that document's own report,
    // which boot_page(1) sends below.
    EXPECT_TRUE(gate_now().reloading);
    EXPECT_FALSE(window()->is_visible());  // hidden until the new page confirms

    boot_page(1);
    EXPECT_TRUE(window()->is_visible());
    // Null means the input went with the old document, so the half-written message did not survive
    // the change of session.
    EXPECT_EQ(typed_text(), nullptr);
    EXPECT_EQ(gate_now().document, 1U);
}

TEST_F(ReopenDisplay, UnchangedSessionComesBackWithoutAReload) {
    // A long period: the only pass runs at start, while the window is shown.
    start(std::chrono::hours(1), 7);
    boot_page(0);
    type_text();
    const std::string before = address();
    window()->hide();
    ASSERT_TRUE(spin_until([&] { return !window()->is_visible(); }, "window hidden"));

    click_tray();
    ASSERT_TRUE(spin_until([&] { return window()->is_visible(); }, "window shown again"));
    EXPECT_EQ(address(), before);
    EXPECT_EQ(typed_text(), "half a message");
    const ReopenGate after = gate_now();
    EXPECT_EQ(after.document, 0U);
    EXPECT_FALSE(after.reloading);
    EXPECT_TRUE(after.confirmed.same_as(revision_));
    // With no watcher pass while hidden, the runtime was asked nothing: booting the page, hiding
    // it and reopening it all work from what the shell already holds.
    EXPECT_TRUE(fake_->requests_after_identity().empty());
}

TEST_F(ReopenDisplay, APageThatNeverConfirmedIsReloadedAndTheWindowStaysHidden) {
    // boot_page is left out on purpose here, so confirmed stays unset and the tray click cannot
    // show the page as it is.
    start(std::chrono::hours(1), 7);
    window()->hide();
    ASSERT_TRUE(spin_until([&] { return !window()->is_visible(); }, "window hidden"));

    click_tray();
    ASSERT_TRUE(
        spin_until([&] { return address() == "orvek://app/?orvek_document=1"; }, "fresh document"));
    ASSERT_TRUE(page_loaded());
    EXPECT_TRUE(gate_now().reloading);
    EXPECT_FALSE(window()->is_visible());
    // The revision sent is the right one, yet the call is refused while the reload waits. The
    // script returns the caught error as its value, so run_js itself succeeds and the status and
    // code can be compared.
    auto refused = run_js(view_, R"(
        try {
            await window.__ORVEK__.invoke("desktop", {request: {op: "inbox", revision: ")" +
                                     revision_ + R"("}});
            return "answered";
        } catch (error) {
            return error;
        })");
    ASSERT_TRUE(refused.has_value()) << refused.error();
    EXPECT_EQ(*refused, (nlohmann::json{{"status", 409}, {"code", "session_changed"}}));
    click_tray();  // reopening does nothing while the reload waits
    // A second reload would have raised the number to 2.
    EXPECT_EQ(gate_now().document, 1U);
    EXPECT_FALSE(window()->is_visible());

    boot_page(1);
    EXPECT_TRUE(spin_until([&] { return window()->is_visible(); }, "shown by the confirmation"));
}

}  // namespace
}  // namespace orvek
