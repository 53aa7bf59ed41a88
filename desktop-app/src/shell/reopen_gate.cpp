/*
 * Decides whether the main window can be shown as it stands or has to load a fresh page first, and
 * turns away navigation that does not belong to the current page. The document number ties the
 * steps together: a reload raises it, writes it into the page address and navigates there, and the
 * navigation filter and the page's confirmation are both compared with it. A reload hides the
 * window, and the commit that ends it brings the window back. Main-thread steps and runtime tasks
 * share the gate, so access goes through `GateLock`, which also records the holding thread for the
 * filter.
 */
#include "shell/reopen_gate.hpp"

#include <cstdio>
#include <cstdlib>

#include "config/app_config.hpp"
#include "shell/document_number.hpp"
#include "shell/shell_ids.hpp"

namespace orvek {

// Two steps lead to stale: the first revision that differs from the confirmed one is only
// remembered, and a different one after that marks the page stale. With "a" confirmed, "b" is
// stored, a second "b" changes nothing, and "c" or a return to "a" sets `stale`. Reports for
// another document number are dropped.
void ReopenGate::observe(DocumentNumber for_document, const std::optional<std::string>& revision) {
    if (for_document != document || reloading) return;
    if (observed.is_unset()) {
        if (!confirmed.same_as(revision)) observed = RevisionSlot::of(revision);
        return;
    }
    if (observed.same_as(revision)) return;
    stale = true;
    observed = RevisionSlot::of(revision);
}

// A stale page can never commit; only `begin_reload` clears that flag. A successful commit moves
// the revision from observed to confirmed and also reports whether it ended a reload, which is
// what makes `confirm_shell_ready` show the window.
ShellReadyCommit ReopenGate::commit(DocumentNumber for_document,
                                    const std::optional<std::string>& revision) {
    if (for_document != document || stale) return {};
    bool may_commit = false;
    switch (observed.kind()) {
        case RevisionSlot::Kind::text:
        case RevisionSlot::Kind::none:
            may_commit = observed.same_as(revision);
            break;
        // Nothing new was observed, so the page may report no revision or repeat the confirmed
        // one. With "a" confirmed, "a" and none pass and "b" is refused; once "b" has been
        // observed, only "b" passes.
        case RevisionSlot::Kind::unset:
            may_commit = !revision || (confirmed.kind() == RevisionSlot::Kind::text &&
                                       confirmed.same_as(revision));
            break;
    }
    if (!may_commit) return {};
    observed = RevisionSlot::unset();
    confirmed = RevisionSlot::of(revision);
    ShellReadyCommit done{true, reloading};
    reloading = false;
    return done;
}

// True only when the page on display can be kept. A check in flight counts against it because its
// answer may still be a revocation, and a failed read does too, since nothing then proves the
// revision is the same.
bool ReopenGate::unchanged(const RevisionRead& current) const {
    return !reloading && !check_in_flight && current.has_value() && observed.is_unset() && !stale &&
           confirmed.same_as(*current);
}

// Raising the number makes everything still under way for the old page miss: its commits, its
// observations, its navigation and the result of a running check. The caller must build the new
// address from the returned number, or the filter refuses it.
DocumentNumber ReopenGate::begin_reload() {
    confirmed = RevisionSlot::unset();
    observed = RevisionSlot::unset();
    ++document;
    stale = false;
    reloading = true;
    check_in_flight = false;
    return document;
}

std::optional<DocumentNumber> ReopenGate::begin_check() {
    if (reloading) return std::nullopt;
    check_in_flight = true;
    return document;
}

// Returns true only when this call has just marked the current page stale, which tells the watcher
// to post a reopen. A check begun for document 3 that ends after a reload to 4 changes nothing.
bool ReopenGate::end_check(DocumentNumber started_for, bool revoked) {
    // A reload that started meanwhile already cleared `check_in_flight`; the
    // check's outcome belongs to a page that is gone.
    if (document != started_for || reloading) return false;
    check_in_flight = false;
    if (revoked) stale = true;
    return revoked;
}

GateLock::GateLock(GateState& state) : state_(state) { lock(); }

GateLock::~GateLock() {
    if (held_) unlock();
}

void GateLock::lock() {
    state_.mutex.lock();
    state_.holder.store(std::this_thread::get_id());
    held_ = true;
}

void GateLock::unlock() {
    // The holder is cleared while the mutex is still held; done afterwards, it could wipe the id
    // that the next owner has just stored.
    state_.holder.store(std::thread::id());
    held_ = false;
    state_.mutex.unlock();
}

// Takes no lock itself: it works on the bare gate, so the caller has to hold a `GateLock` around
// it.
void observe_session_revision(ReopenGate& gate, DocumentNumber document,
                              const std::optional<std::string>& revision) {
    gate.observe(document, revision);
}

ShellReadyCommit commit_shell_ready(ReopenGate& gate, DocumentNumber document,
                                    const std::optional<std::string>& revision) {
    return gate.commit(document, revision);
}

const url::Url& parsed_local_app_url() {
    // Parsed once, on the first call; an address that does not parse ends the program.
    static const url::Url parsed = [] {
        auto url = url::parse(local_app_url);
        if (!url) {
            std::fputs("local app URL\n", stderr);
            std::abort();
        }
        return *url;
    }();
    return parsed;
}

std::string document_address(DocumentNumber number) {
    // Works on a copy, and replaces the whole query instead of adding to it: document 5 gives the
    // query "orvek_document=5" and no fragment.
    url::Url address = parsed_local_app_url();
    address.fragment.reset();
    address.query = "orvek_document=" + std::to_string(number);
    return address.href();
}

// An address without the parameter counts as document 0. A malformed number or a repeated
// parameter gives none, even if both values agree, and callers treat none as a mismatch.
std::optional<DocumentNumber> document_number_of(const url::Url& address) {
    if (!address.query) return 0;
    std::optional<DocumentNumber> number;
    bool seen = false;
    for (const auto& [name, value] : form_pairs(*address.query)) {
        if (name != "orvek_document") continue;
        if (seen) return std::nullopt;
        seen = true;
        number = parse_document_number(value);
        if (!number) return std::nullopt;
    }
    return seen ? number : std::optional<DocumentNumber>(0);
}

bool is_local_app_origin(const url::Url& address, const url::Url& local) {
    if (address.has_credentials()) return false;
    if (address.scheme != local.scheme) return false;
    if (address.host.has_value() != local.host.has_value()) return false;
    if (address.host && address.host->serialize() != local.host->serialize()) return false;
    return address.port == local.port;
}

bool allow_navigation(GateState& state, std::string_view address) {
    auto parsed = url::parse(address);
    if (!parsed || !is_local_app_origin(*parsed, parsed_local_app_url())) return false;
    auto number = document_number_of(*parsed);
    if (!number) return false;
    // Taking the mutex again on the thread that owns it would deadlock. Only this thread ever
    // stores its own id as holder, so a match cannot come from another thread.
    if (state.holder.load() == std::this_thread::get_id()) {
        // Called from inside a window call of a step that holds the gate on
        // this very thread: nobody else can change it until that step ends.
        return *number == state.gate.document;
    }
    GateLock lock(state);
    return *number == lock.gate().document;
}

void show_and_focus(GateWindow& window) {
    window.unminimise();
    window.show();
    window.focus();
}

// The address the window shows now is checked before the gate, so a late confirmation from a page
// already navigated away from is dropped. A commit that ended no reload leaves the window as it
// is, without raising it or taking focus.
void confirm_shell_ready(GateState& state, GateWindow* window, DocumentNumber document,
                         const std::optional<std::string>& revision, const GateServices& services) {
    if (window == nullptr) return;
    auto current = window->current_url();
    if (!current) return;
    auto address = url::parse(*current);
    if (!address || !is_local_app_origin(*address, parsed_local_app_url())) return;
    if (document_number_of(*address) != document) return;
    ShellReadyCommit done;
    {
        GateLock lock(state);
        done = lock.gate().commit(document, revision);
    }
    if (!done.reload_ended) return;
    if (services.update_tray_title) services.update_tray_title();
    show_and_focus(*window);
}

namespace {

// Visible and not minimised, by two answered questions; a failed question
// counts as not plainly visible.
bool plainly_visible(GateWindow& window) {
    auto visible = window.is_visible();
    auto minimised = window.is_minimised();
    return visible && minimised && *visible && !*minimised;
}

}  // namespace

// Three ways out: focus a plainly visible page that is not stale, show a hidden page whose
// revision still matches, or reload. While a reload runs the call does nothing, so repeated tray
// clicks do not start a second one.
void reopen_main_window(GateState& state, GateWindow* window, const GateServices& services) {
    if (window == nullptr) return;
    GateLock lock(state);
    ReopenGate& gate = lock.gate();
    if (gate.reloading) return;
    if (!gate.stale && plainly_visible(*window)) {
        lock.unlock();
        window->focus();
        return;
    }
    RevisionRead current =
        services.read_revision
            ? services.read_revision()
            : RevisionRead(std::unexpected(make_error_reply(500, "private_session_unavailable")));
    if (gate.unchanged(current)) {
        show_and_focus(*window);
        return;
    }

    DocumentNumber next = gate.begin_reload();
    // The navigation filter takes the gate on this thread: release it before
    // the window is hidden and navigated.
    lock.unlock();
    if (services.cancel_pending_login) services.cancel_pending_login();
    if (services.update_tray_title) services.update_tray_title();
    // The window is hidden first so the old page is not on view while the new one loads; if hiding
    // fails, navigation is not tried.
    bool reloading = window->hide() && window->navigate(document_address(next));
    if (!reloading) {
        // Given up: the document keeps its new number with nothing confirmed,
        // so the next reopen of the hidden window tries again.
        lock.lock();
        gate.reloading = false;
    }
    // Otherwise the window stays hidden; the new page's confirmation shows it.
}

void reopen_if_stale(GateState& state, GateWindow* window, DocumentNumber document,
                     const GateServices& services) {
    if (window == nullptr) return;
    bool stale = false;
    {
        // The number is compared because this runs some time after it was posted, and a reload may
        // have replaced the page since. The lock ends with this block because `reopen_main_window`
        // takes the gate itself.
        GateLock lock(state);
        stale = lock.gate().document == document && lock.gate().stale;
    }
    if (!stale || !plainly_visible(*window)) return;  // the next reopen reloads
    reopen_main_window(state, window, services);
}

bool tray_event_reopens(const webview::TrayIconEvent& event) {
    return event.kind == webview::TrayIconEvent::Kind::click &&
           event.button == webview::TrayIconEvent::Button::left &&
           event.state == webview::TrayIconEvent::State::up;
}

bool tray_item_reopens(std::string_view item_id) { return item_id == show_item_id; }

}  // namespace orvek
