/*
 * Hashes API base, token and expiry into one text, so a renewed token or a moved expiry shows up
 * as a different revision.
 */
#include "client/session_revision.hpp"

#include "ipc/session_store.hpp"
#include "ipc/sha256.hpp"
#include "model/date_time.hpp"

namespace orvek {

std::string revision_of(std::string_view api_base, const Session& session) {
    std::string bytes;
    bytes.append(api_base);
    // Keeps the fields apart: without it "ab" with "c" would hash like "a" with "bc".
    bytes.push_back('\0');
    bytes.append(session.token);
    bytes.push_back('\0');
    bytes.append(format_revision_expiry(session.expires_at));
    return sha256_hex(bytes);
}

std::optional<std::string> current_revision(const RuntimeConfig& config) {
    if (!config.api_base || !config.session_dir) return std::nullopt;
    const auto session = load_session(*config.session_dir, *config.api_base);
    if (!session) return std::nullopt;
    return revision_of(*config.api_base, *session);
}

}  // namespace orvek
