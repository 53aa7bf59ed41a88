/*
 * Turns a bridge call into one exchange with the runtime. daemon_request checks configuration and
 * arguments, picks the time limit and hands an owned DaemonRequest to exchange_over_pipe.
 * guarded_request wraps that call with the context's token and a session check on either side, so
 * an answer is not returned once the session has changed. Failures come back as ErrorReply values
 * in the result.
 */
#include "client/daemon_request.hpp"

#include <utility>

#include "client/exchange_replies.hpp"
#include "client/session_revision.hpp"
#include "ipc/session_store.hpp"

namespace orvek {

namespace asio = boost::asio;

namespace {

std::unexpected<ErrorReply> failure(std::uint16_t status, std::string_view code) {
    return std::unexpected(make_error_reply(status, code));
}

// The trailing slash is part of each prefix, so "/v1" alone and "/v10/me" are both refused.
bool is_runtime_path(std::string_view path) {
    return path.starts_with("/v1/") || path.starts_with("/local/v1/");
}

}  // namespace

std::chrono::milliseconds exchange_time_limit(const ExchangeLimits& limits, std::string_view method,
                                              std::string_view path) {
    if (method != "POST") return limits.ordinary;
    // The whole path must match: "/local/v1/sync?full=1" falls through to the ordinary limit.
    if (path == "/local/v1/sync") return limits.sync;
    if (path == "/local/v1/model/check") return limits.model_check;
    if (path == "/local/v1/model/catalog") return limits.model_catalog;
    if (path == "/local/v1/managed-agents/access") return limits.workspace_access;
    return limits.ordinary;
}

asio::awaitable<DaemonResult> daemon_request(RuntimeConfig config, std::string method,
                                             std::string path, std::optional<nlohmann::json> body,
                                             std::optional<std::string> token, bool local_read,
                                             std::optional<std::string> idempotency_key) {
    if (!config.state_dir) co_return std::unexpected(daemon_unavailable_reply());
    if (!is_http_method(method)) co_return failure(400, "invalid_request");
    if (!is_runtime_path(path)) co_return failure(400, "invalid_request");
    if (!config.api_base) co_return failure(400, "invalid_config");

    // Must come before the request is built, which moves method and path away.
    const auto limit = exchange_time_limit(config.limits, method, path);
    DaemonRequest request{std::move(body),   std::move(method),         std::move(path),
                          *config.state_dir, *config.api_base,          std::move(token),
                          local_read,        std::move(idempotency_key)};
    // Without a kept folder this request gets a fresh one of its own, so the exchange receives a
    // non-null pointer either way.
    auto state_folder =
        config.kept_state_dir ? config.kept_state_dir : std::make_shared<KeptSecureDir>();
    co_return co_await exchange_over_pipe(std::move(request), limit, config.limits.busy,
                                          std::move(state_folder));
}

asio::awaitable<DaemonResult> guarded_request(SessionContext context, std::string method,
                                              std::string path, std::optional<nlohmann::json> body,
                                              bool local_read,
                                              std::optional<std::string> idempotency_key) {
    // The gate's reading tells without a second read whether the store still
    // holds the session; a context made without one reads the store again.
    const auto still_current = [&context] {
        if (context.reading) return context.reading->still_current();
        const auto revision = current_revision(context.config);
        // A revision that cannot be read counts as a changed session.
        return revision && *revision == context.revision;
    };
    if (!still_current()) co_return failure(401, "session_changed");
    // The config and token are copied, not moved, because still_current may read the context again
    // after the wait.
    auto result =
        co_await daemon_request(context.config, std::move(method), std::move(path), std::move(body),
                                context.token, local_read, std::move(idempotency_key));
    // The session may change during the wait. A 401 from here does not mean nothing happened: the
    // runtime may already have acted on the request.
    if (!still_current()) co_return failure(401, "session_changed");
    co_return result;
}

}  // namespace orvek
