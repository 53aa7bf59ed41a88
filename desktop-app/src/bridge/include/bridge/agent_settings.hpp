#pragma once

// The settings of the person's local agents and their place in the list:
// reading them, saving an edit, hiding and removing an agent.
// Conventions: see bridge/dispatcher.hpp.

#include <boost/asio/awaitable.hpp>
#include <cstddef>

#include "bridge/operation_result.hpp"
#include "model/operation.hpp"
#include "model/request_records.hpp"

namespace orvek {

// Settings that may be sent: a name that is not blank, has at most 80 bytes
// and no control character; an introduction of at most 500 characters
// without control character (so on one line) that, when not empty, holds a
// letter (Unicode Alphabetic); at most 50 context messages.
bool check_agent_settings(const AgentSettings& settings);
inline constexpr std::size_t kMaxAgentNameBytes = 80;
inline constexpr std::size_t kMaxIntroductionCharacters = 500;
inline constexpr unsigned kMaxContextMessages = 50;

// GET "/local/v1/agents/inspector"; a runtime without it (exactly 404
// "not_found") is asked GET "/local/v1/agents" instead.
boost::asio::awaitable<OpResult> settings(SignedInCall call);
// PUT "/local/v1/agents/{id}" with the new settings and, as `expected`, the
// settings the edit started from; both must pass `check_agent_settings`.
boost::asio::awaitable<OpResult> save_settings(SignedInCall call, Operation::SaveSettings payload);
// POST "/local/v1/agents/{id}/hide".
boost::asio::awaitable<OpResult> hide_agent(SignedInCall call, Operation::HideAgent payload);
// DELETE "/local/v1/agents/{id}".
boost::asio::awaitable<OpResult> remove_agent(SignedInCall call, Operation::RemoveAgent payload);

}  // namespace orvek
