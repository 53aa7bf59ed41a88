/*
 * Checks what the daemon says about itself and turns it into a DaemonInfo or one specific error.
 * The process id comes first, then protocol, instance and version, so the earliest failed check
 * decides which error the caller sees. A missing member reads as null and fails its own check.
 */
#include "client/daemon_info.hpp"

#include <optional>

namespace orvek {
namespace {

using nlohmann::json;

// Gives a reference into `object` or to a shared null that outlives the call, so a caller must
// keep `object` alive while using it.
const json& member(const json& object, const char* name) {
    static const json null_value;
    if (!object.is_object()) return null_value;
    const auto found = object.find(name);
    return found == object.end() ? null_value : *found;
}

// The value of a non-negative JSON integer; none for anything else.
std::optional<std::uint64_t> non_negative_integer(const json& value) {
    // Both ways the library stores integers are covered: 7 passes in either, while -1 and 7.0 give
    // none.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

constexpr std::uint64_t kLargestPid = 2147483647;

}  // namespace

std::expected<DaemonInfo, ErrorReply> check_daemon_info(const json& answer,
                                                        std::uint32_t server_pid,
                                                        std::string_view request_path) {
    const auto mismatch = [] {
        return std::unexpected(make_error_reply(502, "daemon_protocol_mismatch"));
    };

    const auto pid = non_negative_integer(member(answer, "pid"));
    if (!pid || *pid != server_pid) {
        return std::unexpected(make_error_reply(403, "untrusted_daemon_peer"));
    }
    const auto protocol = non_negative_integer(member(answer, "protocol"));
    if (!protocol || *protocol != 1) return mismatch();
    // The pid equals `server_pid` by now; this still catches 0 and values above kLargestPid, which
    // 32 unsigned bits can hold.
    if (*pid < 1 || *pid > kLargestPid) return mismatch();
    const json& instance = member(answer, "instance");
    if (!instance.is_string() || instance.get_ref<const std::string&>().empty()) return mismatch();

    const json& version_value = member(answer, "version");
    // Stays empty when the version is not text, which gets the same reply as one that is too old.
    std::optional<DaemonVersion> version;
    if (version_value.is_string()) {
        version = parse_daemon_version(version_value.get_ref<const std::string&>());
    }
    if (!version || *version < kMinimumDaemonVersion) {
        return std::unexpected(make_error_reply(502, "daemon_update_required"));
    }
    // The unread path alone asks for this further minimum; other requests go on with the same
    // daemon.
    if (request_path == kUnreadPath && *version < kMinimumUnreadDaemonVersion) {
        return std::unexpected(make_error_reply(503, "unread_runtime_unsupported"));
    }
    return DaemonInfo{static_cast<std::uint32_t>(*pid), 1, instance.get<std::string>(), *version};
}

}  // namespace orvek
