// The reopen gate's decisions without a display: the commit rule of
// `shell_ready`, the observation of `session` answers, reopening (focus, show,
// reload and its failures), `reopen_if_stale`, the navigation filter and the
// tray events that reopen.
#include "shell/reopen_gate.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvek {
namespace {

using Kind = RevisionSlot::Kind;
using Rev = std::optional<std::string>;

const RevisionSlot kUnset = RevisionSlot::unset();
const RevisionSlot kNone = RevisionSlot::of(std::nullopt);
RevisionSlot text(std::string value) { return RevisionSlot::of(std::move(value)); }

bool same_slot(const RevisionSlot& a, const RevisionSlot& b) {
    return a.kind() == b.kind() && a.text() == b.text();
}

// A window that records every call and answers as told.
class FakeWindow : public GateWindow {
  public:
    std::optional<bool> visible = false;
    std::optional<bool> minimised = false;
    std::optional<std::string> url = std::string("orvek://app/index.html");
    bool hide_works = true;
    bool navigate_works = true;
    std::vector<std::string> calls;
    std::function<void()> during_show;

    std::optional<bool> is_visible() override { return visible; }
    std::optional<bool> is_minimised() override { return minimised; }
    std::optional<std::string> current_url() override { return url; }
    bool unminimise() override {
        calls.push_back("unminimise");
        return true;
    }
    bool show() override {
        calls.push_back("show");
        if (during_show) during_show();
        return true;
    }
    bool hide() override {
        calls.push_back("hide");
        return hide_works;
    }
    bool focus() override {
        calls.push_back("focus");
        return true;
    }
    bool navigate(const std::string& address) override {
        calls.push_back("navigate " + address);
        return navigate_works;
    }
};

// Services that record into the window's call list, so that the order of
// window calls and service calls shows in one place.
struct Recorder {
    RevisionRead stored = Rev("R");
    std::vector<std::string>* calls = nullptr;

    GateServices services() {
        GateServices s;
        s.read_revision = [this] { return stored; };
        s.cancel_pending_login = [this] { calls->push_back("cancel login"); };
        s.update_tray_title = [this] { calls->push_back("tray title"); };
        return s;
    }
};

const std::vector<std::string> kShowAndFocus{"unminimise", "show", "focus"};
const std::vector<std::string> kReloadTo1{"cancel login", "tray title", "hide",
                                          "navigate orvek://app/?orvek_document=1"};

TEST(RevisionSlot, SameOnlyForEqualNoneOrEqualText) {
    EXPECT_FALSE(kUnset.same_as(std::nullopt));
    EXPECT_FALSE(kUnset.same_as("R"));
    EXPECT_TRUE(kNone.same_as(std::nullopt));
    EXPECT_FALSE(kNone.same_as("R"));
    EXPECT_TRUE(text("R").same_as("R"));
    EXPECT_FALSE(text("R").same_as("r"));
    EXPECT_FALSE(text("").same_as(std::nullopt));
}

TEST(ReopenGate, ObserveBySlot) {
    struct Case {
        const char* what;
        RevisionSlot confirmed;
        RevisionSlot observed;
        Rev revision;
        RevisionSlot observed_after;
        bool stale_after;
    };
    const Case cases[] = {
        {"unset/unset, text", kUnset, kUnset, "S", text("S"), false},
        {"unset/unset, none", kUnset, kUnset, std::nullopt, kNone, false},
        {"confirmed R, R again", text("R"), kUnset, "R", kUnset, false},
        {"confirmed R, S is noted", text("R"), kUnset, "S", text("S"), false},
        {"confirmed R, none is noted", text("R"), kUnset, std::nullopt, kNone, false},
        {"confirmed none, none again", kNone, kUnset, std::nullopt, kUnset, false},
        {"confirmed none, S is noted", kNone, kUnset, "S", text("S"), false},
        {"observed S, S again", text("R"), text("S"), "S", text("S"), false},
        {"observed S, T: stale", text("R"), text("S"), "T", text("T"), true},
        {"observed S, back to R: stale", text("R"), text("S"), "R", text("R"), true},
        {"observed S, none: stale", text("R"), text("S"), std::nullopt, kNone, true},
        {"observed none, none again", text("R"), kNone, std::nullopt, kNone, false},
        {"observed none, S: stale", text("R"), kNone, "S", text("S"), true},
    };
    for (const auto& c : cases) {
        ReopenGate gate;
        gate.confirmed = c.confirmed;
        gate.observed = c.observed;
        observe_session_revision(gate, 0, c.revision);
        EXPECT_TRUE(same_slot(gate.observed, c.observed_after)) << c.what;
        EXPECT_EQ(gate.stale, c.stale_after) << c.what;
        EXPECT_TRUE(same_slot(gate.confirmed, c.confirmed)) << c.what;
    }
}

TEST(ReopenGate, ObserveIgnoresOtherDocumentsAndReloads) {
    ReopenGate gate;
    gate.document = 3;
    gate.observe(2, "S");
    EXPECT_TRUE(gate.observed.is_unset());
    gate.reloading = true;
    gate.observe(3, "S");
    EXPECT_TRUE(gate.observed.is_unset());
}

// The page of document 0 at orvek://app/index.html confirms.
TEST(ConfirmShellReady, CommitMatrix) {
    struct Case {
        const char* what;
        RevisionSlot confirmed;
        RevisionSlot observed;
        Rev revision;
        bool commits;
    };
    const Case cases[] = {
        {"observed S, page S", text("R"), text("S"), "S", true},
        {"observed S, page T", text("R"), text("S"), "T", false},
        {"observed S, page none", text("R"), text("S"), std::nullopt, false},
        {"observed none, page none", text("R"), kNone, std::nullopt, true},
        {"observed none, page S", text("R"), kNone, "S", false},
        {"nothing known, page none", kUnset, kUnset, std::nullopt, true},
        {"nothing known, page S", kUnset, kUnset, "S", false},
        {"confirmed R, page R", text("R"), kUnset, "R", true},
        {"confirmed R, page S", text("R"), kUnset, "S", false},
        {"confirmed none, page none", kNone, kUnset, std::nullopt, true},
        {"confirmed none, page S", kNone, kUnset, "S", false},
    };
    for (const auto& c : cases) {
        for (bool reloading : {false, true}) {
            GateState state;
            state.gate.confirmed = c.confirmed;
            state.gate.observed = c.observed;
            state.gate.reloading = reloading;
            FakeWindow window;
            Recorder recorder{Rev("R"), &window.calls};
            confirm_shell_ready(state, &window, 0, c.revision, recorder.services());
            SCOPED_TRACE(std::string(c.what) + (reloading ? ", reloading" : ""));
            if (c.commits) {
                EXPECT_TRUE(state.gate.confirmed.same_as(c.revision));
                EXPECT_TRUE(state.gate.observed.is_unset());
                EXPECT_FALSE(state.gate.reloading);
                // Only the end of a reload shows the window, after the title.
                std::vector<std::string> expected;
                if (reloading) expected = {"tray title", "unminimise", "show", "focus"};
                EXPECT_EQ(window.calls, expected);
            } else {
                EXPECT_TRUE(same_slot(state.gate.confirmed, c.confirmed));
                EXPECT_TRUE(same_slot(state.gate.observed, c.observed));
                EXPECT_EQ(state.gate.reloading, reloading);
                EXPECT_TRUE(window.calls.empty());
            }
        }
    }
}

TEST(ConfirmShellReady, OnlyTheShownCurrentDocumentConfirms) {
    struct Case {
        const char* what;
        std::optional<std::string> url;
        DocumentNumber gate_document;
        DocumentNumber confirmed_for;
        bool stale;
        bool commits;
    };
    const Case cases[] = {
        {"document 2 shown and current", "orvek://app/?orvek_document=2", 2, 2, false, true},
        {"older document number", "orvek://app/?orvek_document=2", 2, 1, false, false},
        {"page claims another number than it shows", "orvek://app/?orvek_document=1", 2, 2, false,
         false},
        {"shown page is not the current one", "orvek://app/?orvek_document=1", 2, 1, false, false},
        {"stale gate", "orvek://app/?orvek_document=2", 2, 2, true, false},
        {"address unknown", std::nullopt, 2, 2, false, false},
        {"another origin", "https://evil.example/?orvek_document=2", 2, 2, false, false},
        {"doubled parameter", "orvek://app/?orvek_document=2&orvek_document=2", 2, 2, false, false},
        {"user name on the local origin", "orvek://me@app/?orvek_document=2", 2, 2, false, false},
    };
    for (const auto& c : cases) {
        GateState state;
        state.gate.document = c.gate_document;
        state.gate.stale = c.stale;
        state.gate.reloading = true;
        FakeWindow window;
        window.url = c.url;
        Recorder recorder{Rev("R"), &window.calls};
        confirm_shell_ready(state, &window, c.confirmed_for, std::nullopt, recorder.services());
        EXPECT_EQ(state.gate.confirmed.kind() == Kind::none, c.commits) << c.what;
        EXPECT_EQ(!state.gate.reloading, c.commits) << c.what;
        EXPECT_EQ(window.calls.empty(), !c.commits) << c.what;
    }
    GateState state;
    Recorder recorder{Rev("R"), nullptr};
    confirm_shell_ready(state, nullptr, 0, std::nullopt,
                        recorder.services());  // no window: nothing
    EXPECT_TRUE(state.gate.confirmed.is_unset());
}

struct ReopenCase {
    const char* what;
    // Gate before.
    RevisionSlot confirmed;
    RevisionSlot observed;
    bool stale = false;
    bool reloading = false;
    bool check_in_flight = false;
    // Window and store.
    std::optional<bool> visible;
    std::optional<bool> minimised;
    RevisionRead stored;
    // Expected.
    std::vector<std::string> calls;
};

TEST(ReopenMainWindow, Decisions) {
    const ErrorReply unreadable = make_error_reply(500, "private_session_unavailable");
    const std::vector<std::string> focus_only{"focus"};
    const ReopenCase cases[] = {
        {"hidden, unchanged: shown without navigation", text("R"), kUnset, false, false, false,
         false, false, Rev("R"), kShowAndFocus},
        {"hidden, nobody signed in before and now", kNone, kUnset, false, false, false, false,
         false, Rev(std::nullopt), kShowAndFocus},
        {"minimised, unchanged: shown", text("R"), kUnset, false, false, false, true, true,
         Rev("R"), kShowAndFocus},
        {"visible: focus only", text("R"), kUnset, false, false, false, true, false, Rev("R"),
         focus_only},
        {"visible, session changed, not stale: focus only", text("R"), text("S"), false, false,
         false, true, false, Rev("S"), focus_only},
        {"visible and stale: reload", text("R"), kUnset, true, false, false, true, false, Rev("R"),
         kReloadTo1},
        {"hidden and stale: reload", text("R"), kUnset, true, false, false, false, false, Rev("R"),
         kReloadTo1},
        {"check in flight: reload", text("R"), kUnset, false, false, true, false, false, Rev("R"),
         kReloadTo1},
        {"newer revision observed: reload", text("R"), text("S"), false, false, false, false, false,
         Rev("R"), kReloadTo1},
        {"signed out elsewhere: reload", text("R"), kUnset, false, false, false, false, false,
         Rev(std::nullopt), kReloadTo1},
        {"another session stored: reload", text("R"), kUnset, false, false, false, false, false,
         Rev("S"), kReloadTo1},
        {"never confirmed: reload", kUnset, kUnset, false, false, false, false, false,
         Rev(std::nullopt), kReloadTo1},
        {"store unreadable: reload", text("R"), kUnset, false, false, false, false, false,
         std::unexpected(unreadable), kReloadTo1},
        {"questions fail: counts as hidden", text("R"), kUnset, false, false, false, std::nullopt,
         std::nullopt, Rev("R"), kShowAndFocus},
        {"visible but minimised question fails: shown", text("R"), kUnset, false, false, false,
         true, std::nullopt, Rev("R"), kShowAndFocus},
        {"reloading: nothing at all",
         text("R"),
         kUnset,
         false,
         true,
         false,
         false,
         false,
         Rev("R"),
         {}},
        {"reloading and visible: nothing at all",
         text("R"),
         kUnset,
         true,
         true,
         false,
         true,
         false,
         Rev("R"),
         {}},
    };
    for (const auto& c : cases) {
        GateState state;
        state.gate.confirmed = c.confirmed;
        state.gate.observed = c.observed;
        state.gate.stale = c.stale;
        state.gate.reloading = c.reloading;
        state.gate.check_in_flight = c.check_in_flight;
        FakeWindow window;
        window.visible = c.visible;
        window.minimised = c.minimised;
        Recorder recorder{c.stored, &window.calls};
        reopen_main_window(state, &window, recorder.services());
        SCOPED_TRACE(c.what);
        EXPECT_EQ(window.calls, c.calls);
        const ReopenGate& gate = state.gate;
        if (c.calls == kReloadTo1) {
            EXPECT_EQ(gate.document, 1U);
            EXPECT_TRUE(gate.confirmed.is_unset());
            EXPECT_TRUE(gate.observed.is_unset());
            EXPECT_FALSE(gate.stale);
            EXPECT_TRUE(gate.reloading);
            EXPECT_FALSE(gate.check_in_flight);
        } else {
            EXPECT_EQ(gate.document, 0U);
            EXPECT_TRUE(same_slot(gate.confirmed, c.confirmed));
            EXPECT_TRUE(same_slot(gate.observed, c.observed));
            EXPECT_EQ(gate.stale, c.stale);
            EXPECT_EQ(gate.reloading, c.reloading);
        }
    }
}

TEST(ReopenMainWindow, FailedReloadIsGivenUpAndTheNextReopenTriesAgain) {
    struct Case {
        const char* what;
        bool hide_works;
        bool navigate_works;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"hiding fails: no navigation", false, true, {"cancel login", "tray title", "hide"}},
        {"navigating fails", true, false, kReloadTo1},
    };
    for (const auto& c : cases) {
        GateState state;
        state.gate.confirmed = text("R");
        state.gate.stale = true;
        FakeWindow window;
        window.hide_works = c.hide_works;
        window.navigate_works = c.navigate_works;
        Recorder recorder{Rev("R"), &window.calls};
        reopen_main_window(state, &window, recorder.services());
        SCOPED_TRACE(c.what);
        EXPECT_EQ(window.calls, c.calls);
        EXPECT_FALSE(state.gate.reloading);
        EXPECT_EQ(state.gate.document, 1U);
        EXPECT_TRUE(state.gate.confirmed.is_unset());
        // The document was not confirmed: reopening the hidden window reloads
        // again, to the next number.
        window.calls.clear();
        window.hide_works = window.navigate_works = true;
        reopen_main_window(state, &window, recorder.services());
        EXPECT_EQ(window.calls.back(), "navigate orvek://app/?orvek_document=2");
        EXPECT_TRUE(state.gate.reloading);
    }
}

TEST(ReopenMainWindow, ReloadEndsWhenTheNewPageConfirms) {
    GateState state;
    state.gate.confirmed = text("R");
    FakeWindow window;
    Recorder recorder{Rev(std::nullopt), &window.calls};  // signed out elsewhere
    reopen_main_window(state, &window, recorder.services());
    ASSERT_EQ(window.calls, kReloadTo1);
    // The old page's late confirmation does not count, nor does the new page
    // before it is shown in the window.
    window.calls.clear();
    confirm_shell_ready(state, &window, 0, std::nullopt, recorder.services());
    confirm_shell_ready(state, &window, 1, std::nullopt, recorder.services());
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(state.gate.reloading);
    window.url = "orvek://app/?orvek_document=1";
    confirm_shell_ready(state, &window, 1, std::nullopt, recorder.services());
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"tray title", "unminimise", "show", "focus"}));
    EXPECT_FALSE(state.gate.reloading);
    EXPECT_EQ(state.gate.confirmed.kind(), Kind::none);
    // Now unchanged: the next reopen of the hidden window only shows it.
    window.calls.clear();
    reopen_main_window(state, &window, recorder.services());
    EXPECT_EQ(window.calls, kShowAndFocus);
}

TEST(ReopenMainWindow, NoWindowDoesNothing) {
    GateState state;
    state.gate.stale = true;
    std::vector<std::string> calls;
    Recorder recorder{Rev("R"), &calls};
    reopen_main_window(state, nullptr, recorder.services());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(state.gate.document, 0U);
}

// A window call made while reopening holds the gate may run the navigation
// filter on the same thread; it must answer instead of deadlocking.
TEST(ReopenMainWindow, NavigationFilterInsideAWindowCallDoesNotDeadlock) {
    GateState state;
    state.gate.confirmed = text("R");
    FakeWindow window;
    std::optional<bool> filtered;
    window.during_show = [&] { filtered = allow_navigation(state, "orvek://app/index.html"); };
    Recorder recorder{Rev("R"), &window.calls};
    reopen_main_window(state, &window, recorder.services());
    EXPECT_EQ(filtered, true);
}

TEST(ReopenIfStale, ReloadsOnlyAStaleCurrentDocumentInView) {
    struct Case {
        const char* what;
        bool stale;
        DocumentNumber posted_for;
        std::optional<bool> visible;
        std::optional<bool> minimised;
        bool reloads;
    };
    const Case cases[] = {
        {"stale and in view", true, 0, true, false, true},
        {"stale but hidden", true, 0, false, false, false},
        {"stale but minimised", true, 0, true, true, false},
        {"stale, questions fail", true, 0, std::nullopt, std::nullopt, false},
        {"not stale", false, 0, true, false, false},
        {"stale, but for an older document", true, 7, true, false, false},
    };
    for (const auto& c : cases) {
        GateState state;
        state.gate.confirmed = text("R");
        state.gate.stale = c.stale;
        FakeWindow window;
        window.visible = c.visible;
        window.minimised = c.minimised;
        Recorder recorder{Rev("R"), &window.calls};
        reopen_if_stale(state, &window, c.posted_for, recorder.services());
        EXPECT_EQ(window.calls == kReloadTo1, c.reloads) << c.what;
        EXPECT_EQ(window.calls.empty(), !c.reloads) << c.what;
    }
}

TEST(WatcherCheck, StartsUnlessReloadingAndEndsOnlyForTheSameDocument) {
    ReopenGate gate;
    auto started = gate.begin_check();
    ASSERT_EQ(started, 0U);
    EXPECT_TRUE(gate.check_in_flight);
    EXPECT_FALSE(gate.end_check(*started, false));
    EXPECT_FALSE(gate.check_in_flight);
    EXPECT_FALSE(gate.stale);

    started = gate.begin_check();
    EXPECT_TRUE(gate.end_check(*started, true));
    EXPECT_TRUE(gate.stale);
    started = gate.begin_check();
    EXPECT_FALSE(gate.end_check(*started, false));
    EXPECT_TRUE(gate.stale);  // an earlier revocation stays

    ReopenGate reloading;
    reloading.reloading = true;
    EXPECT_EQ(reloading.begin_check(), std::nullopt);
    EXPECT_FALSE(reloading.check_in_flight);

    ReopenGate overtaken;
    started = overtaken.begin_check();
    overtaken.begin_reload();
    EXPECT_FALSE(overtaken.end_check(*started, true));
    EXPECT_FALSE(overtaken.stale);
    EXPECT_FALSE(overtaken.check_in_flight);
}

TEST(NavigationFilter, OnlyTheCurrentDocument) {
    struct Case {
        const char* address;
        DocumentNumber gate_document;
        bool allowed;
    };
    const Case cases[] = {
        {"orvek://app/index.html", 0, true},
        {"orvek://app/", 0, true},
        {"orvek://app/?other=1", 0, true},
        {"orvek://app/?orvek_document=1", 0, false},
        {"orvek://app/?orvek_document=0", 0, true},
        {"orvek://app/?orvek_document=1", 1, true},
        {"orvek://app/?orvek_document=%2B1", 1, true},
        {"orvek://app/?orvek_document=+1", 1, false},  // a form "+" is a blank
        {"orvek://app/?orvek_document=001#top", 1, true},
        {"orvek://app/index.html", 1, false},
        {"orvek://app/?orvek_document=1&orvek_document=1", 1, false},
        {"orvek://app/?orvek_document=1&orvek_document=x", 1, false},
        {"orvek://app/?orvek_document=x", 0, false},
        {"orvek://app/?orvek_document=", 0, false},
        {"orvek://app/?orvek_document=-1", 0, false},
        {"orvek://app/?orvek_document=18446744073709551616", 0, false},
        {"orvek://me@app/", 0, false},
        {"orvek://me:secret@app/", 0, false},
        {"orvek://other/", 0, false},
        {"orvek://app:8080/", 0, false},
        {"https://app/", 0, false},
        {"https://quendral.example/", 0, false},
        {"about:blank", 0, false},
        {"not a url", 0, false},
    };
    for (const auto& c : cases) {
        GateState state;
        state.gate.document = c.gate_document;
        EXPECT_EQ(allow_navigation(state, c.address), c.allowed)
            << c.address << " at " << c.gate_document;
    }
}

TEST(DocumentAddress, CarriesTheOnePairAndReadsBack) {
    for (DocumentNumber n :
         {DocumentNumber{0}, DocumentNumber{1}, DocumentNumber{18446744073709551615ULL}}) {
        std::string address = document_address(n);
        EXPECT_EQ(address, "orvek://app/?orvek_document=" + std::to_string(n));
        auto parsed = url::parse(address);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(document_number_of(*parsed), n);
        EXPECT_TRUE(is_local_app_origin(*parsed, parsed_local_app_url()));
    }
}

TEST(TrayEvents, OnlyAReleasedLeftClickAndTheShowItemReopen) {
    using E = webview::TrayIconEvent;
    struct Case {
        E event;
        bool reopens;
    };
    const Case cases[] = {
        {{E::Kind::click, E::Button::left, E::State::up}, true},
        {{E::Kind::click, E::Button::left, E::State::down}, false},
        {{E::Kind::click, E::Button::right, E::State::up}, false},
        {{E::Kind::click, E::Button::middle, E::State::up}, false},
        {{E::Kind::double_click, E::Button::left, E::State::up}, false},
        {{E::Kind::enter, E::Button::left, E::State::up}, false},
        {{E::Kind::move, E::Button::left, E::State::up}, false},
        {{E::Kind::leave, E::Button::left, E::State::up}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tray_event_reopens(c.event), c.reopens)
            << static_cast<int>(c.event.kind) << "/" << static_cast<int>(c.event.button) << "/"
            << static_cast<int>(c.event.state);
    }
    EXPECT_TRUE(tray_item_reopens("show"));
    EXPECT_FALSE(tray_item_reopens("quit"));
    EXPECT_FALSE(tray_item_reopens("Show"));
    EXPECT_FALSE(tray_item_reopens(""));
}

}  // namespace
}  // namespace orvek
