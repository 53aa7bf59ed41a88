#include "main/bridge_wiring.hpp"

namespace orvek {

BridgeServices unavailable_bridge() {
    BridgeServices services;
    services.handle_request = [](Request) -> boost::asio::awaitable<DispatchResult> {
        co_return std::unexpected(make_error_reply(503, "daemon_unavailable"));
    };
    services.cached_unread_count = [] { return std::uint32_t{0}; };
    return services;
}

// The dispatcher of the operations is not part of this program yet: every
// operation is refused as unavailable until it is wired in here.
void register_bridge_state(webview::ApplicationBuilder&) {}

std::shared_ptr<BridgeServices> make_bridge_services(webview::StateRegistry&, AsyncRuntime&) {
    return std::make_shared<BridgeServices>(unavailable_bridge());
}

}  // namespace orvek
