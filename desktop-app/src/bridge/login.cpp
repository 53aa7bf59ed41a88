#include "bridge/login.hpp"

#include "bridge/not_implemented.hpp"

namespace orvek {

boost::asio::awaitable<OpResult> begin_login(Desktop&) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> open_login(Desktop&) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> open_help(Desktop&, Operation::OpenHelp) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> poll_login(Desktop&) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> cancel_login(Desktop& desktop) {
    auto cancelled = cancel_pending_login(desktop);
    if (!cancelled) co_return std::unexpected(std::move(cancelled.error()));
    co_return nlohmann::json(nullptr);
}

std::expected<void, ErrorReply> cancel_pending_login(Desktop& desktop) {
    auto state = desktop.login_state->lock();
    if (state->completed) return std::unexpected(make_error_reply(409, "session_changed"));
    state->active.reset();
    state->completed = false;
    ++state->generation;
    return {};
}

boost::asio::awaitable<OpResult> logout(Desktop&, std::string) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> account(SignedInCall) {
    co_return std::unexpected(not_implemented_reply());
}

}  // namespace orvek
