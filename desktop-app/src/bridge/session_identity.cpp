/*
 * Reads the stored session and ties other work to it through a revision, a text derived from the
 * API base and the session. A caller that holds a revision can thus notice that another session
 * has been stored since. resolve_session gives a context only while the two still match, and
 * cached_unread_count shows a count only for the session stored now.
 */
#include "bridge/session_identity.hpp"

#include <utility>

#include "bridge/error_replies.hpp"

namespace orvek {

// Three outcomes to keep apart: an error when the configuration or store cannot be read, an empty
// optional when no session is stored, and otherwise its revision.
std::expected<std::optional<std::string>, ErrorReply> read_revision(const RuntimeConfig& config) {
    if (!config.api_base) return std::unexpected(invalid_config_reply());
    auto loaded = read_private_session(config, *config.api_base);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (!loaded->session) return std::optional<std::string>{};
    return std::optional<std::string>{revision_of(*config.api_base, *loaded->session)};
}

std::expected<LoadedSession, ErrorReply> read_private_session(const RuntimeConfig& config,
                                                              std::string_view api_base) {
    if (!config.session_dir) return std::unexpected(private_session_unavailable_reply());
    auto loaded = load_session_with_revision(*config.session_dir, api_base);
    if (!loaded) return std::unexpected(private_session_unavailable_reply());
    return std::move(*loaded);
}

std::optional<SessionContext> resolve_session(RuntimeConfig config, std::string revision) {
    if (!config.session_dir || !config.api_base) return std::nullopt;
    auto reading = read_stored_session(*config.session_dir, *config.api_base);
    if (!reading) return std::nullopt;
    if (revision_of(*config.api_base, reading->session()) != revision) return std::nullopt;
    // Copied before the reading is moved into the shared pointer below, which would leave nothing
    // to copy from.
    std::string token = reading->session().token;
    return SessionContext{std::move(revision), std::move(token), std::move(config),
                          std::make_shared<const SessionReading>(std::move(*reading))};
}

std::uint32_t cached_unread_count(Desktop& desktop) {
    std::optional<std::string> revision;
    if (auto read = read_revision(desktop.config)) revision = std::move(*read);
    if (revision) {
        // A session whose sign-out is pending shows 0 even if its count is still cached. The inner
        // scope releases this lock before the cache is locked.
        auto pending = desktop.pending_logout.lock();
        if (*pending == revision) return 0;
    }
    auto cache = desktop.unread_cache.lock();
    if (revision && *cache && (*cache)->revision == *revision) return (*cache)->count;
    return 0;
}

}  // namespace orvek
