#pragma once

// Running a step that blocks (opening the browser, writing the session file)
// off the runtime's workers, on the `Desktop`'s blocking pool.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "bridge/desktop.hpp"

namespace orvek {

// Runs `step` on the blocking pool (on the calling thread when the desktop
// has none) and resumes the caller on its own executor with the step's
// result. None when the blocking task itself failed (the step threw, or the
// pool could not run it); the step's own failures are part of its result.
template <typename Step, typename Result = std::invoke_result_t<Step&>>
boost::asio::awaitable<std::optional<Result>> run_blocking(Desktop& desktop, Step step) {
    static_assert(!std::is_void_v<Result>, "a blocking step answers a value");
    if (!desktop.services.blocking_pool) {
        try {
            co_return std::optional<Result>(step());
        } catch (...) {
            co_return std::nullopt;
        }
    }
    // Named, not a temporary of the co_await expression: g++ 12 destroys a
    // class temporary (a lambda included) passed inside co_await twice.
    auto task = [step =
                     std::move(step)]() mutable -> boost::asio::awaitable<std::optional<Result>> {
        co_return std::optional<Result>(step());
    };
    try {
        co_return co_await boost::asio::co_spawn(*desktop.services.blocking_pool, std::move(task),
                                                 boost::asio::use_awaitable);
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace orvek
