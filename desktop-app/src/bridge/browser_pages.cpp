#include "bridge/browser_pages.hpp"

#include <utility>

#include "bridge/blocking_pool.hpp"
#include "ipc/browser_link.hpp"

namespace orvek {

namespace {

ErrorReply browser_unavailable_reply() { return make_error_reply(503, "browser_unavailable"); }

std::string_view help_page_path(HelpTarget target) {
    switch (target) {
        case HelpTarget::Contacts:
            return "/friends";
        case HelpTarget::AgentCliSetup:
            return "/docs#run-options";
    }
    return "/";
}

}  // namespace

std::string help_page_address(HelpTarget target) {
    std::string address(kHelpPagesOrigin);
    address += help_page_path(target);
    return address;
}

boost::asio::awaitable<OpResult> open_url(Desktop& desktop, std::string address) {
    // The opener waits for its child process: never on the runtime's workers.
    // (The step is named: g++ 12 destroys a lambda temporary inside co_await twice.)
    auto open = [address = std::move(address)] { return open_in_browser(address); };
    const std::optional<bool> opened = co_await run_blocking(desktop, std::move(open));
    if (!opened || !*opened) co_return std::unexpected(browser_unavailable_reply());
    co_return nlohmann::json(nullptr);
}

boost::asio::awaitable<OpResult> open_help(Desktop& desktop, Operation::OpenHelp payload) {
    co_return co_await open_url(desktop, help_page_address(payload.body.target));
}

}  // namespace orvek
