#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"
#include "webview/application.hpp"

namespace orvek {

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

// Which web document and which session revision the main window may show.
struct ReopenGate {
    RevisionSlot confirmed;
    RevisionSlot observed;
    std::uint64_t document = 0;
    bool stale = false;
    bool reloading = false;
    bool check_in_flight = false;
};

// The gate behind its mutex ("reopen gate"), registered as managed state.
struct GateState {
    std::mutex mutex;
    ReopenGate gate;
};

// A `session` answer for document `document` reported `revision`. The
// caller holds the gate's lock.
void observe_session_revision(ReopenGate& gate, std::uint64_t document, const std::optional<std::string>& revision);

// The gate's part of a page's `shell_ready`: commits `revision` as confirmed
// when the page may confirm it. The answer says whether it committed and
// whether a reload ended with it. The caller holds the gate's lock.
struct ShellReadyCommit {
    bool committed = false;
    bool reload_ended = false;
};
ShellReadyCommit commit_shell_ready(ReopenGate& gate, std::uint64_t document,
                                    const std::optional<std::string>& revision);

// The program's local app URL, parsed; a constant that always parses (a
// failure stops the program with "local app URL").
const url::Url& parsed_local_app_url();

// The address of document `number`: the local app URL without query and
// fragment, with the one pair orvek_document=N.
std::string document_address(std::uint64_t number);

// The document number an address carries: 0 without the parameter; none when
// it is given twice or its first value is no unsigned decimal.
std::optional<std::uint64_t> document_number_of(const url::Url& address);

// Same scheme, host and port as the local app URL, and no user name or
// password. Path, query and fragment do not count.
bool is_local_app_origin(const url::Url& address, const url::Url& local);

// The navigation filter of the main window: only the current document of the
// local origin loads.
bool allow_navigation(GateState& state, std::string_view address);

// Main thread. Posted by the `desktop` command for `shell_ready`.
void confirm_shell_ready(const webview::AppHandle& app, std::uint64_t document,
                         const std::optional<std::string>& revision);

// Main thread: tray click and "Open ORVEK".
void reopen_main_window(const webview::AppHandle& app);

// Unminimise, show and focus, in this order.
void show_and_focus(webview::Window& window);

}  // namespace orvek
