#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvek::webview {

// The bridge from any thread to the thread that runs the window system's
// event loop. Closures posted here run on that thread, one at a time, in the
// order they were posted. Once the loop is gone (`close`), posting fails and
// closures still waiting are destroyed without running, so a caller that
// waits on a closure's result sees a broken promise instead of hanging.
class MainThread : public std::enable_shared_from_this<MainThread> {
  public:
    using Closure = std::move_only_function<void()>;

    // The calling thread becomes the main thread.
    static std::shared_ptr<MainThread> create_on_this_thread();

    bool is_current() const { return std::this_thread::get_id() == main_id_; }

    // False when the loop is gone; the closure is then destroyed at once.
    bool post(Closure closure);

    // Main thread, after the loop has ended.
    void close();

  private:
    MainThread() = default;
    static int drain(void* self);
    void schedule_locked();

    std::thread::id main_id_;
    std::mutex mutex_;
    std::deque<Closure> queue_;
    bool closed_ = false;
    bool scheduled_ = false;
};

}  // namespace orvek::webview
