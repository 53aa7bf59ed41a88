#pragma once

// What the local runtime keeps for the person's own agents: the model
// connection, the agents' settings and their workspace access. Every one of
// these requests is live (never from the runtime's cache) and carries no
// idempotency key. Conventions: see bridge/dispatcher.hpp.

#include "bridge/agent_settings.hpp"
#include "bridge/local_model.hpp"
#include "bridge/workspace_access.hpp"
