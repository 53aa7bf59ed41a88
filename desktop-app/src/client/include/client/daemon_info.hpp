#pragma once

// The local runtime's answer to "/local/v1/info" and the checks that decide
// whether this program may talk to it.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "client/daemon_version.hpp"
#include "model/error_reply.hpp"

namespace orvek {

// What the identity answer must hold. Other members are ignored.
struct DaemonInfo {
    std::uint32_t pid = 0;  // the runtime's own process id
    std::uint32_t protocol = 0;
    std::string instance;
    DaemonVersion version;
};

// The identity route and the one protocol this program speaks.
inline constexpr std::string_view kIdentityPath = "/local/v1/info";
inline constexpr std::string_view kUnreadPath = "/local/v1/unread";

// Checks an identity answer's JSON value against the process that serves the
// socket (`server_pid`, from the socket's peer credentials) and the path of
// the request that will follow. Checks run in a fixed order and the first
// failure decides:
//   `pid` not an integer equal to `server_pid`  403 "untrusted_daemon_peer"
//   `protocol` not the integer 1                502 "daemon_protocol_mismatch"
//   `pid` outside 1..2147483647                 502 "daemon_protocol_mismatch"
//   `instance` not a non-empty string           502 "daemon_protocol_mismatch"
//   `version` unreadable or before 0.1.37       502 "daemon_update_required"
//   `request_path` is "/local/v1/unread" and the version before 0.1.40
//                                               503 "unread_runtime_unsupported"
// A value that is not an object has no members, so it fails the first check.
// Integers are JSON numbers written without fraction or exponent.
std::expected<DaemonInfo, ErrorReply> check_daemon_info(const nlohmann::json& answer,
                                                        std::uint32_t server_pid,
                                                        std::string_view request_path);

}  // namespace orvek
