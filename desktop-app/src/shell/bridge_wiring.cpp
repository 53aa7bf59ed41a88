/*
 * Fills the set of callbacks through which the shell reaches the program, either with fixed
 * stand-by answers or with calls into a live Desktop.
 */
#include "shell/bridge_wiring.hpp"

#include "bridge/desktop.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/login.hpp"
#include "bridge/session_identity.hpp"

namespace orvek {

// Requests get a 503 error, but the revision read succeeds with no value, so callers see "no
// revision" rather than a failure.
BridgeServices unavailable_bridge() {
    BridgeServices services;
    services.handle_request = [](Request) -> boost::asio::awaitable<DispatchResult> {
        co_return std::unexpected(make_error_reply(503, "daemon_unavailable"));
    };
    services.cached_unread_count = [] { return std::uint32_t{0}; };
    services.read_revision = [] {
        return std::expected<std::optional<std::string>, ErrorReply>(std::nullopt);
    };
    services.cancel_pending_login = [] {};
    return services;
}

void wire_bridge(ShellState& shell) {
    DesktopServices services = system_services();
    services.blocking_pool = shell.runtime.blocking_pool().get_executor();
    shell.desktop = create_desktop(process_environment(), std::move(services));
    // The callbacks capture this raw pointer, so shell.desktop must exist before they are set and
    // must outlive their use, including any request still running.
    Desktop* desktop = shell.desktop.get();
    BridgeServices& bridge = shell.bridge;
    bridge.handle_request = [desktop](Request request) {
        return handle_request(std::move(request), *desktop);
    };
    bridge.cached_unread_count = [desktop] { return cached_unread_count(*desktop); };
    bridge.read_revision = [desktop] { return read_revision(desktop->config); };
    bridge.cancel_pending_login = [desktop] { (void)cancel_pending_login(*desktop); };
}

}  // namespace orvek
