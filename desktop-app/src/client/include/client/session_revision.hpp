#pragma once

// The session revision: the text that names one stored session of a person
// for one API base, read afresh from the session store on every call.

#include <optional>
#include <string>
#include <string_view>

#include "client/runtime_config.hpp"
#include "model/answer_records.hpp"

namespace orvek {

// The lower-case hex SHA-256 of the API base, a NUL byte, the token, a NUL
// byte and the expiry written as "YYYY-MM-DD hh:mm:ss[.fff] UTC".
std::string revision_of(std::string_view api_base, const Session& session);

// The revision of the person's usable stored session, or none: no API base,
// no session folder, or no usable session in it (missing, unsafe, unreadable
// or malformed file, a token not of a person, an expired session). Reads the
// store without its lock and changes nothing; never fails.
std::optional<std::string> current_revision(const RuntimeConfig& config);

}  // namespace orvek
