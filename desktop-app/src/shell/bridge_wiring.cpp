#include "shell/bridge_wiring.hpp"

#include <cstdio>
#include <cstdlib>

#include "bridge/desktop.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/login.hpp"
#include "bridge/session_identity.hpp"

namespace orvek {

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

void register_bridge_state(webview::ApplicationBuilder& builder, AsyncRuntime& runtime) {
    DesktopServices services = system_services();
    services.blocking_pool = runtime.blocking_pool().get_executor();
    if (!builder.manage(create_desktop(process_environment(), std::move(services)))) {
        std::fputs("state registered twice\n", stderr);
        std::abort();
    }
}

std::shared_ptr<BridgeServices> make_bridge_services(webview::StateRegistry& state) {
    Desktop* desktop = &state.get<Desktop>();
    auto services = std::make_shared<BridgeServices>();
    services->handle_request = [desktop](Request request) {
        return handle_request(std::move(request), *desktop);
    };
    services->cached_unread_count = [desktop] { return cached_unread_count(*desktop); };
    services->read_revision = [desktop] { return read_revision(desktop->config); };
    services->cancel_pending_login = [desktop] { (void)cancel_pending_login(*desktop); };
    return services;
}

}  // namespace orvek
