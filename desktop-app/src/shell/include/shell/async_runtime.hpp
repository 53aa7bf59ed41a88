#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <memory>
#include <thread>
#include <vector>

namespace orvek {

// The asynchronous runtime of the program: an event queue served by a few
// worker threads for `desktop` calls and the watcher, and a separate pool for
// the steps that block (opening the browser, committing a sign-in to disk).
class AsyncRuntime {
  public:
    AsyncRuntime(unsigned workers, unsigned blocking_threads);
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    boost::asio::io_context& io() { return io_; }
    boost::asio::thread_pool& blocking_pool() { return blocking_; }

    // Ends every task (unfinished ones are dropped) and joins the threads.
    void stop();

  private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    boost::asio::thread_pool blocking_;
    std::vector<std::thread> workers_;
    bool stopped_ = false;
};

}  // namespace orvek
