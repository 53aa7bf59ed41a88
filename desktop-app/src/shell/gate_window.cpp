#include "shell/gate_window.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <mutex>
#include <utility>

#include "config/app_config.hpp"

namespace orvek {

// The layer's window calls cannot fail on the main thread; the answers are
// there for windows that can.
bool LayerGateWindow::unminimise() {
    window_.unminimise();
    return true;
}

bool LayerGateWindow::show() {
    window_.show();
    return true;
}

bool LayerGateWindow::hide() {
    window_.hide();
    return true;
}

bool LayerGateWindow::focus() {
    window_.focus();
    return true;
}

bool LayerGateWindow::navigate(const std::string& address) {
    return window_.navigate(address).has_value();
}

MainWindowLook look_at_main_window_now(webview::App& app) {
    MainWindowLook look;
    webview::Window* window = app.window(main_window_label);
    if (window == nullptr) return look;
    look.exists = true;
    look.visible = window->is_visible();
    look.minimised = window->is_minimised();
    return look;
}

namespace {

// Completes an awaiting task exactly once, on the task's own executor: with
// the answer when the main thread gives one, or with "gone" when the posted
// question is dropped unanswered (the loop ended, or posting failed).
template <typename Handler>
class LookCompletion {
  public:
    explicit LookCompletion(Handler handler) : handler_(std::move(handler)) {}
    ~LookCompletion() { complete(MainWindowLook{}); }
    LookCompletion(const LookCompletion&) = delete;
    LookCompletion& operator=(const LookCompletion&) = delete;

    void complete(MainWindowLook look) {
        std::optional<Handler> handler;
        {
            std::lock_guard lock(mutex_);
            if (handler_) {
                handler.emplace(std::move(*handler_));
                handler_.reset();
            }
        }
        if (!handler) return;
        auto executor = boost::asio::get_associated_executor(*handler);
        boost::asio::post(executor, [handler = std::move(*handler), look]() mutable {
            std::move(handler)(look);
        });
    }

  private:
    std::mutex mutex_;
    std::optional<Handler> handler_;
};

}  // namespace

boost::asio::awaitable<MainWindowLook> look_at_main_window(std::weak_ptr<webview::App> app) {
    auto initiate = [app](auto handler) {
        using Completion = LookCompletion<decltype(handler)>;
        auto completion = std::make_shared<Completion>(std::move(handler));
        auto self = app.lock();
        if (!self) return;  // the completion answers "gone" as it ends
        // The closure holds only a weak handle: a question waiting in the
        // queue must not keep the application alive.
        self->post([app, completion] {
            if (auto alive = app.lock()) completion->complete(look_at_main_window_now(*alive));
        });
    };
    co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                   void(MainWindowLook)>(
        std::move(initiate), boost::asio::use_awaitable);
}

}  // namespace orvek
