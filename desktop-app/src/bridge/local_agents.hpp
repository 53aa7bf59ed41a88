/*
 * Declares the signed-in operations on the local model, on settings and on agents as coroutines
 * that share one shape: a `SignedInCall`, a payload where the operation has input, and an
 * `OpResult` to await. Calling one only creates the awaitable; its body starts when that is
 * awaited.
 */
#pragma once

// The local model, agent settings and workspace access.
// Conventions: see bridge/dispatcher.hpp.

#include <boost/asio/awaitable.hpp>

#include "bridge/operation_result.hpp"
#include "model/operation.hpp"

namespace orvek {

boost::asio::awaitable<OpResult> local_model(SignedInCall call);
// Call and payload are taken by value so that the coroutine frame owns them; a reference could
// dangle once the coroutine suspends.
boost::asio::awaitable<OpResult> save_local_model(SignedInCall call,
                                                  Operation::SaveLocalModel payload);
boost::asio::awaitable<OpResult> check_local_model(SignedInCall call);
boost::asio::awaitable<OpResult> list_local_models(SignedInCall call,
                                                   Operation::ListLocalModels payload);
boost::asio::awaitable<OpResult> settings(SignedInCall call);
boost::asio::awaitable<OpResult> workspace_access(SignedInCall call,
                                                  Operation::WorkspaceAccess payload);
boost::asio::awaitable<OpResult> save_settings(SignedInCall call, Operation::SaveSettings payload);
boost::asio::awaitable<OpResult> hide_agent(SignedInCall call, Operation::HideAgent payload);
boost::asio::awaitable<OpResult> remove_agent(SignedInCall call, Operation::RemoveAgent payload);

}  // namespace orvek
