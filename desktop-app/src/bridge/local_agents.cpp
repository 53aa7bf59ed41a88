/*
 * Answers nine signed-in operations, from the local model to the removal of an agent, with one and
 * the same failure. Each coroutine finishes on its first resumption with the reply of
 * `not_implemented_reply`, wrapped in `std::unexpected` so that the caller receives the error side
 * of `OpResult`. No request is made and no state is touched, and the parameters are unnamed
 * because neither the call nor the payload is read.
 */
#include "bridge/local_agents.hpp"

#include "bridge/not_implemented.hpp"

namespace orvek {

boost::asio::awaitable<OpResult> local_model(SignedInCall) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> save_local_model(SignedInCall, Operation::SaveLocalModel) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> check_local_model(SignedInCall) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> list_local_models(SignedInCall, Operation::ListLocalModels) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> settings(SignedInCall) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> workspace_access(SignedInCall, Operation::WorkspaceAccess) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> save_settings(SignedInCall, Operation::SaveSettings) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> hide_agent(SignedInCall, Operation::HideAgent) {
    co_return std::unexpected(not_implemented_reply());
}

boost::asio::awaitable<OpResult> remove_agent(SignedInCall, Operation::RemoveAgent) {
    co_return std::unexpected(not_implemented_reply());
}

}  // namespace orvek
