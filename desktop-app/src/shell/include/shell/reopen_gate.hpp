#pragma once

// The reopen gate: which web document and which session revision the main
// window may show. The state and every decision are plain code over a
// `GateWindow` and `GateServices`, so they run without a display; the
// functions taking an application handle only find the window and the
// services and call them.
//
// Locking: "reopen gate" (`GateState::mutex`) is the shell's only lock. No
// other mutex of the program is taken while it is held, and it is never held
// while a `desktop` call waits for the dispatcher or the watcher waits for
// anything. On the main thread it is taken by posted closures (confirming,
// reopening) and by the navigation filter; the tray handlers only post.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "ipc/url/url.hpp"
#include "model/error_reply.hpp"
#include "shell/gate_window.hpp"
#include "webview/application.hpp"

namespace orvek {

struct ShellState;

// A session revision as the gate records it: nothing recorded yet (unset),
// nobody signed in (none), or a revision text.
class RevisionSlot {
  public:
    enum class Kind { unset, none, text };

    static RevisionSlot unset() { return RevisionSlot(); }
    static RevisionSlot of(const std::optional<std::string>& revision) {
        RevisionSlot slot;
        slot.kind_ = revision ? Kind::text : Kind::none;
        if (revision) slot.text_ = *revision;
        return slot;
    }

    Kind kind() const { return kind_; }
    bool is_unset() const { return kind_ == Kind::unset; }
    const std::string& text() const { return text_; }
    // Both none, or both texts with equal bytes; unset is the same as nothing.
    bool same_as(const std::optional<std::string>& revision) const {
        if (kind_ == Kind::none) return !revision;
        if (kind_ == Kind::text) return revision && *revision == text_;
        return false;
    }

  private:
    Kind kind_ = Kind::unset;
    std::string text_;
};

using DocumentNumber = std::uint64_t;

// The current revision as `read_revision` gives it: a text, none (nobody
// signed in), or the failure.
using RevisionRead = std::expected<std::optional<std::string>, ErrorReply>;

// What a page's `shell_ready` did to the gate.
struct ShellReadyCommit {
    bool committed = false;
    bool reload_ended = false;  // the commit ended a reload: show the window
};

// Which web document and which session revision the main window may show.
// Fields are public so that the `desktop` command can make its short test;
// every change goes through the members below.
struct ReopenGate {
    RevisionSlot confirmed;
    RevisionSlot observed;
    DocumentNumber document = 0;
    bool stale = false;
    bool reloading = false;
    bool check_in_flight = false;

    // A `session` answer for `document` reported `revision`: one change after
    // the page's confirmation is noted, a second one makes the page stale.
    void observe(DocumentNumber for_document, const std::optional<std::string>& revision);

    // The page of `for_document` confirms `revision`. It may always confirm
    // that nobody is signed in, and a session only when it was observed for
    // this document or is confirmed already.
    ShellReadyCommit commit(DocumentNumber for_document,
                            const std::optional<std::string>& revision);

    // True when a hidden window may simply be shown again: nothing is running,
    // nothing was observed, and the confirmed revision is the current one.
    bool unchanged(const RevisionRead& current) const;

    // Starts a reload: the page's revisions are forgotten and the next
    // document number is taken. Answers that number.
    DocumentNumber begin_reload();

    // The watcher's check: starts unless a reload runs (answers the document
    // it was started for); ends by noting a revocation when the document is
    // still the same and no reload started meanwhile (answers whether the
    // revocation was noted, so the caller posts `reopen_if_stale`).
    std::optional<DocumentNumber> begin_check();
    bool end_check(DocumentNumber started_for, bool revoked);
};

// The gate behind its mutex ("reopen gate"), kept in the shell's state.
struct GateState {
    std::mutex mutex;
    ReopenGate gate;
    // The thread holding the lock through `GateLock`, so that the navigation
    // filter, should the window system call it while that same thread holds
    // the gate further up its stack, reads the gate instead of deadlocking.
    std::atomic<std::thread::id> holder{};
};

// The gate's lock, recording which thread holds it.
class GateLock {
  public:
    explicit GateLock(GateState& state);
    ~GateLock();
    GateLock(const GateLock&) = delete;
    GateLock& operator=(const GateLock&) = delete;

    ReopenGate& gate() { return state_.gate; }
    void unlock();
    void lock();

  private:
    GateState& state_;
    bool held_ = false;
};

// What the gate's steps use besides the window: the bridge's reading of the
// stored revision and its cancel of a pending sign-in, and the tray title.
struct GateServices {
    std::function<RevisionRead()> read_revision;
    std::function<void()> cancel_pending_login;
    std::function<void()> update_tray_title;
};

// The `session` observation; the caller holds the gate's lock.
void observe_session_revision(ReopenGate& gate, DocumentNumber document,
                              const std::optional<std::string>& revision);

// The gate's part of `shell_ready`; the caller holds the gate's lock.
ShellReadyCommit commit_shell_ready(ReopenGate& gate, DocumentNumber document,
                                    const std::optional<std::string>& revision);

// The program's local app URL, parsed; a constant that always parses (a
// failure stops the program with "local app URL").
const url::Url& parsed_local_app_url();

// The address of document `number`: the local app URL without query and
// fragment, with the one pair orvek_document=N.
std::string document_address(DocumentNumber number);

// The document number an address carries: 0 without the parameter; none when
// it is given twice or its first value is no unsigned decimal.
std::optional<DocumentNumber> document_number_of(const url::Url& address);

// Same scheme, host and port as the local app URL, and no user name or
// password. Path, query and fragment do not count.
bool is_local_app_origin(const url::Url& address, const url::Url& local);

// The navigation filter of the main window: only the current document of the
// local origin loads.
bool allow_navigation(GateState& state, std::string_view address);

// Unminimise, show and focus, in this order; failures are ignored.
void show_and_focus(GateWindow& window);

// The gate's steps over a window (none when there is no main window). All
// run on the main thread.
void confirm_shell_ready(GateState& state, GateWindow* window, DocumentNumber document,
                         const std::optional<std::string>& revision, const GateServices& services);
void reopen_main_window(GateState& state, GateWindow* window, const GateServices& services);
void reopen_if_stale(GateState& state, GateWindow* window, DocumentNumber document,
                     const GateServices& services);

// The same steps for the running application, with the shell's gate and
// bridge. Main thread.
GateServices gate_services(ShellState& shell, const webview::AppHandle& app);
void confirm_shell_ready(ShellState& shell, const webview::AppHandle& app, DocumentNumber document,
                         const std::optional<std::string>& revision);
void reopen_main_window(ShellState& shell, const webview::AppHandle& app);
void reopen_if_stale(ShellState& shell, const webview::AppHandle& app, DocumentNumber document);

// Any thread, the tray handlers included: reopening runs as a closure of its
// own on the main thread, never inside a window-system handler. False when
// the event loop is gone.
bool post_reopen_main_window(ShellState& shell, const webview::AppHandle& app);
bool post_reopen_if_stale(ShellState& shell, const webview::AppHandle& app,
                          DocumentNumber document);

// Which tray events reopen the main window: a released left click, and the
// menu item "show".
bool tray_event_reopens(const webview::TrayIconEvent& event);
bool tray_item_reopens(std::string_view item_id);

}  // namespace orvek
