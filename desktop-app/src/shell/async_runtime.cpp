/*
 * Runs one event queue on several threads, with a work guard that keeps run() from returning while
 * the queue is idle.
 */
#include "shell/async_runtime.hpp"

namespace orvek {

AsyncRuntime::AsyncRuntime(unsigned workers, unsigned blocking_threads)
    : work_(boost::asio::make_work_guard(io_)), blocking_(blocking_threads) {
    for (unsigned i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { io_.run(); });
    }
}

AsyncRuntime::~AsyncRuntime() { stop(); }

// Joins the workers, so it must not be called from one of them. A later call, such as the
// destructor's, returns at once.
void AsyncRuntime::stop() {
    if (stopped_) return;
    stopped_ = true;
    work_.reset();
    io_.stop();
    for (auto& worker : workers_) worker.join();
    blocking_.stop();
    blocking_.join();
}

}  // namespace orvek
