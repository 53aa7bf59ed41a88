#include "client/daemon_request.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>
#include <variant>

#include "client/exchange_replies.hpp"
#include "client/session_revision.hpp"

namespace orvek {

namespace asio = boost::asio;

namespace {

std::unexpected<ErrorReply> failure(std::uint16_t status, std::string_view code) {
    return std::unexpected(make_error_reply(status, code));
}

bool is_runtime_path(std::string_view path) {
    return path.starts_with("/v1/") || path.starts_with("/local/v1/");
}

// Runs on the exchange's strand: the exchange against a timer, the loser
// cancelled and awaited, so nothing of the exchange outlives this call.
asio::awaitable<DaemonResult> exchange_with_limit(DaemonRequest request,
                                                  std::chrono::milliseconds limit, BusyWait busy) {
    using namespace asio::experimental::awaitable_operators;
    const std::string method = request.method;
    asio::steady_timer limit_timer(co_await asio::this_coro::executor, limit);
    auto outcome = co_await (exchange_over_pipe(std::move(request), busy) ||
                             limit_timer.async_wait(asio::use_awaitable));
    if (outcome.index() == 0) co_return std::get<0>(std::move(outcome));
    co_return std::unexpected(unconfirmed_reply(method));
}

}  // namespace

std::chrono::milliseconds exchange_time_limit(const ExchangeLimits& limits, std::string_view method,
                                              std::string_view path) {
    if (method != "POST") return limits.ordinary;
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

    const auto limit = exchange_time_limit(config.limits, method, path);
    const std::string method_text = method;
    DaemonRequest request{std::move(body),   std::move(method),         std::move(path),
                          *config.state_dir, *config.api_base,          std::move(token),
                          local_read,        std::move(idempotency_key)};
    try {
        // The exchange and its connection task share one strand, so a
        // multi-threaded context never runs them at the same time.
        auto strand = asio::make_strand(co_await asio::this_coro::executor);
        co_return co_await asio::co_spawn(
            strand, exchange_with_limit(std::move(request), limit, config.limits.busy),
            asio::use_awaitable);
    } catch (...) {
        // Only memory exhaustion gets here; the outcome is unknown.
    }
    co_return std::unexpected(unconfirmed_reply(method_text));
}

asio::awaitable<DaemonResult> guarded_request(SessionContext context, std::string method,
                                              std::string path, std::optional<nlohmann::json> body,
                                              bool local_read,
                                              std::optional<std::string> idempotency_key) {
    const auto still_current = [&context] {
        const auto revision = current_revision(context.config);
        return revision && *revision == context.revision;
    };
    if (!still_current()) co_return failure(401, "session_changed");
    auto result =
        co_await daemon_request(context.config, std::move(method), std::move(path), std::move(body),
                                context.token, local_read, std::move(idempotency_key));
    if (!still_current()) co_return failure(401, "session_changed");
    co_return result;
}

}  // namespace orvek
