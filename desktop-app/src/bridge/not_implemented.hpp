#pragma once

#include "model/error_reply.hpp"

namespace orvek {

// What an operation answers while the bridge cannot perform it yet: an
// honest failure, never a pretended success.
inline ErrorReply not_implemented_reply() { return make_error_reply(500, "not_implemented"); }

}  // namespace orvek
