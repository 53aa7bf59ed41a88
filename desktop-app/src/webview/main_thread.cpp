#include "webview/main_thread.hpp"

#include <glib.h>

namespace orvek::webview {

std::shared_ptr<MainThread> MainThread::create_on_this_thread() {
    std::shared_ptr<MainThread> main(new MainThread());
    main->main_id_ = std::this_thread::get_id();
    return main;
}

bool MainThread::post(Closure closure) {
    std::unique_lock lock(mutex_);
    if (closed_) {
        lock.unlock();  // the closure's destructor may post again
        return false;
    }
    queue_.push_back(std::move(closure));
    schedule_locked();
    return true;
}

// One idle source drains the whole queue. It is attached with g_source_attach
// rather than g_main_context_invoke_full, because the latter runs the
// function inline on a worker thread whenever the main thread does not hold
// the context at that instant (before the loop starts or after it ends).
void MainThread::schedule_locked() {
    if (scheduled_) return;
    scheduled_ = true;
    auto* keep = new std::shared_ptr<MainThread>(shared_from_this());
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &MainThread::drain, keep, [](void* data) {
        delete static_cast<std::shared_ptr<MainThread>*>(data);
    });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

int MainThread::drain(void* data) {
    MainThread& self = **static_cast<std::shared_ptr<MainThread>*>(data);
    for (;;) {
        Closure next;
        {
            std::lock_guard lock(self.mutex_);
            if (self.queue_.empty() || self.closed_) {
                self.scheduled_ = false;
                return G_SOURCE_REMOVE;
            }
            next = std::move(self.queue_.front());
            self.queue_.pop_front();
        }
        next();
    }
}

void MainThread::close() {
    std::deque<Closure> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
    }
    // Destroyed outside the lock: their destructors may try to post.
    dropped.clear();
}

}  // namespace orvek::webview
