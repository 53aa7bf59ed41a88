/*
 * Decides which web document the main window may load and when a page's session revision counts as
 * confirmed. Session answers are recorded as observed, and a ready page turns its revision into
 * the confirmed one. Documents are told apart by a number in the address query, which the
 * navigation filter and the ready check read back. Functions taking a bare ReopenGate rely on the
 * caller's lock; those that reach it through GateState take the mutex themselves.
 */
#include "main/reopen_gate.hpp"

#include <cstdio>
#include <cstdlib>

#include "config/app_config.hpp"
#include "main/document_number.hpp"
#include "main/tray_title.hpp"

namespace orvek {

void observe_session_revision(ReopenGate& gate, std::uint64_t document, const std::optional<std::string>& revision) {
    if (document != gate.document || gate.reloading) return;
    // The first revision that differs from the confirmed one is only recorded. With "a" confirmed,
    // an answer "b" becomes the observed one; a later "c", or "a" again, makes the gate stale.
    if (gate.observed.kind() == RevisionSlot::Kind::unset) {
        if (!gate.confirmed.same_as(revision)) gate.observed = RevisionSlot::of(revision);
        return;
    }
    if (gate.observed.same_as(revision)) return;
    gate.stale = true;
    gate.observed = RevisionSlot::of(revision);
}

ShellReadyCommit commit_shell_ready(ReopenGate& gate, std::uint64_t document,
                                    const std::optional<std::string>& revision) {
    if (document != gate.document || gate.stale) return {};
    bool commit = false;
    switch (gate.observed.kind()) {
        case RevisionSlot::Kind::text:
        case RevisionSlot::Kind::none:
            // The page must report what was last observed: with "b" observed, a page still at "a"
            // is not confirmed.
            commit = gate.observed.same_as(revision);
            break;
        case RevisionSlot::Kind::unset:
            // With nothing observed, being signed out is accepted at once, but a text only if it
            // repeats the confirmed one.
            commit = !revision || (gate.confirmed.kind() == RevisionSlot::Kind::text && gate.confirmed.same_as(revision));
            break;
    }
    if (!commit) return {};
    gate.observed = RevisionSlot::unset();
    gate.confirmed = RevisionSlot::of(revision);
    // Copies reloading before it is cleared, so the end of a reload is reported once.
    ShellReadyCommit done{true, gate.reloading};
    gate.reloading = false;
    return done;
}

const url::Url& parsed_local_app_url() {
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

std::string document_address(std::uint64_t number) {
    url::Url address = parsed_local_app_url();
    address.fragment.reset();
    address.query = "orvek_document=" + std::to_string(number);
    return address.href();
}

std::optional<std::uint64_t> document_number_of(const url::Url& address) {
    // No query means document 0, the number a new gate starts with, so the plain app URL passes
    // the filter until that number changes.
    if (!address.query) return 0;
    std::optional<std::uint64_t> number;
    bool seen = false;
    for (const auto& [name, value] : form_pairs(*address.query)) {
        if (name != "orvek_document") continue;
        if (seen) return std::nullopt;
        seen = true;
        number = parse_document_number(value);
        if (!number) return std::nullopt;
    }
    return seen ? number : std::optional<std::uint64_t>(0);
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
    std::lock_guard lock(state.mutex);
    return number && *number == state.gate.document;
}

void show_and_focus(webview::Window& window) {
    window.unminimise();
    window.show();
    window.focus();
}

void confirm_shell_ready(const webview::AppHandle& app, std::uint64_t document,
                         const std::optional<std::string>& revision) {
    webview::Window* window = app->window(main_window_label);
    if (window == nullptr) return;
    auto current = window->current_url();
    if (!current) return;
    auto address = url::parse(*current);
    if (!address || !is_local_app_origin(*address, parsed_local_app_url())) return;
    // An absent number is unequal to every document, so a repeated or malformed parameter also
    // ends here.
    if (document_number_of(*address) != document) return;
    auto& state = app->state().get<GateState>();
    ShellReadyCommit done;
    {
        // The lock covers the commit alone; the tray and window calls below run without it.
        std::lock_guard lock(state.mutex);
        done = commit_shell_ready(state.gate, document, revision);
    }
    if (done.reload_ended) {
        update_tray_title(app);
        show_and_focus(*window);
    }
}

// Reopening shows the hidden window again. Deciding whether the page must
// first be replaced by a fresh document belongs to the gate's reload, which
// builds on this.
void reopen_main_window(const webview::AppHandle& app) {
    webview::Window* window = app->window(main_window_label);
    if (window == nullptr) return;
    auto& state = app->state().get<GateState>();
    std::unique_lock lock(state.mutex);
    // During a reload the window is left alone; confirm_shell_ready shows it once a commit ends
    // the reload.
    if (state.gate.reloading) return;
    if (window->is_visible() && !window->is_minimised() && !state.gate.stale) {
        lock.unlock();
        window->focus();
        return;
    }
    show_and_focus(*window);
}

}  // namespace orvek
