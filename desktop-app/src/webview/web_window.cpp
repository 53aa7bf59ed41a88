/*
 * Puts one WebKit view inside one GTK top-level window and steers both through signal handlers
 * that receive the window object as user data. The constructor prepares the script bridge and
 * settings, creates the view with them, connects the handlers, and only then starts the first
 * load, so that load already meets the filter. Page messages go to the App together with a reply
 * object, and closing, focus and destruction reach it as window events. Teardown has two
 * entrances, the destructor and the toolkit's "destroy" signal, and `window_` being null tells the
 * first that the second has already run.
 */
#include "webview/web_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview/application.hpp"
#include "webview/context_menu.hpp"
#include "webview/gobject_ptr.hpp"
#include "webview/renderer_environment.hpp"
#include "webview/startup_probe.hpp"

namespace orvek::webview {

// While `window_` is set, this object holds one reference to it and the view lives inside it. Once
// it is null, the methods that use the window or the view have nothing left to work on.
class WebWindow final : public Window {
  public:
    WebWindow(App& app, WebKitWebContext* context, const WindowSettings& settings,
              WindowOptions options)
        : app_(app), label_(settings.label), options_(std::move(options)) {
        const AppConfig& config = app.config();
        content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        std::string pattern = config.origin.root_url() + "*";
        const char* allow[] = {pattern.c_str(), nullptr};
        std::string source = bridge_script(config.bridge_global, config.bridge_handler);
        // Injection at document start puts the bridge in place before the page's own scripts run,
        // so they can use it from their first line. Embedded frames do not get the script.
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(content_.get(), script);
        webkit_user_script_unref(script);
        webkit_user_content_manager_register_script_message_handler_with_reply(
            content_.get(), config.bridge_handler.c_str(), nullptr);
        // The part after "::" must equal the registered handler name. It keeps other messages on
        // the same manager, such as those of the start-up probe, away from on_message.
        std::string signal = "script-message-with-reply-received::" + config.bridge_handler;
        g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(&WebWindow::on_message), this);

        WebKitSettings* web_settings = webkit_settings_new();
        webkit_settings_set_enable_developer_extras(web_settings, FALSE);
        // This stops windows that a script opens without a user gesture. Requests made with a
        // gesture still arrive and are refused in on_create or on_decide_policy.
        webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
        webkit_settings_set_enable_write_console_messages_to_stdout(web_settings, FALSE);
        webkit_settings_set_allow_file_access_from_file_urls(web_settings, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(web_settings, FALSE);
        webkit_settings_set_allow_modal_dialogs(web_settings, FALSE);
        webkit_settings_set_enable_back_forward_navigation_gestures(web_settings, FALSE);
        // WebDriver's screenshot first waits for the page's next presented
        // frame. Without compositing, the web process presents a frame only
        // when part of the page has changed, so on a page at rest that wait,
        // and the driver's answer, never end. A window driven for tests
        // therefore composites, which presents a frame for each such request;
        // a person's window keeps the lighter painting without compositing.
        webkit_settings_set_hardware_acceleration_policy(
            web_settings, config.automation ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                            : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

        // The context and the content manager can only be given while the view is being
        // constructed, which is why the manager and its script are prepared first.
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                             "user-content-manager", content_.get(), "settings",
                                             web_settings, "is-controlled-by-automation",
                                             config.automation ? TRUE : FALSE, nullptr));
        // The view holds its own reference to the settings, so ours is dropped here.
        g_object_unref(web_settings);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&WebWindow::on_create), this);
        g_signal_connect(view_, "web-process-terminated",
                         G_CALLBACK(&WebWindow::on_web_process_terminated), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&WebWindow::on_load_changed), this);
        g_signal_connect(view_, "permission-request", G_CALLBACK(&WebWindow::on_permission_request),
                         this);
        g_signal_connect(view_, "close", G_CALLBACK(&WebWindow::on_view_close), this);
        g_signal_connect(view_, "context-menu", G_CALLBACK(&WebWindow::on_context_menu), this);
        watch_first_screen(content_.get(), view_, pattern);

        window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        // GTK keeps its own reference to a top-level window; this one is ours. It is released
        // exactly once, either in the destructor or in on_destroy.
        g_object_ref_sink(window_);
        gtk_window_set_title(window_, settings.title.c_str());
        gtk_window_set_default_size(window_, settings.size.width, settings.size.height);
        gtk_window_set_resizable(window_, settings.resizable);
        if (settings.min_size) {
            GdkGeometry hints{};
            hints.min_width = settings.min_size->width;
            hints.min_height = settings.min_size->height;
            // Only the fields named by the flag are read, so the zeros in the rest of the geometry
            // set no limits.
            gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
        }
        // The new view has a floating reference that the container takes over here. `view_`
        // therefore owns nothing and is good only while the window holds the view.
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(window_, "delete-event", G_CALLBACK(&WebWindow::on_delete), this);
        g_signal_connect(window_, "window-state-event", G_CALLBACK(&WebWindow::on_state), this);
        g_signal_connect(window_, "focus-in-event", G_CALLBACK(&WebWindow::on_focus_in), this);
        g_signal_connect(window_, "focus-out-event", G_CALLBACK(&WebWindow::on_focus_out), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(&WebWindow::on_destroy), this);
        if (settings.background) background_.emplace(window_, view_, *settings.background);

        // The first load starts the web and network processes and returns
        // once they are launched.
        note_startup_event("view");
        // The navigation filter is asked about this address as well, so a filter that refuses the
        // entry page leaves the window without content.
        webkit_web_view_load_uri(view_, app.local_url(settings.entry_page).c_str());
        note_startup_event("launched");
        // Showing a window does not show its children. The view is made visible even when the
        // window starts hidden, so that a later show() has to deal with the window alone.
        gtk_widget_show(GTK_WIDGET(view_));
        if (settings.visible) {
            gtk_widget_show(GTK_WIDGET(window_));
            gtk_window_present(window_);
        }
        note_startup_event("shown");
    }

    ~WebWindow() override {
        // The timer's callback holds a plain pointer to this object, so a pending reload must go
        // before the object does.
        if (restart_ != 0) g_source_remove(restart_);
        background_.reset();
        // The view has its own reference to the manager, which may outlive this object; a
        // connection left behind would call on_message with a dangling pointer.
        g_signal_handlers_disconnect_by_data(content_.get(), this);
        if (window_ != nullptr) {
            // Disconnecting comes before gtk_widget_destroy. Otherwise the "destroy" signal would
            // run on_destroy, which asks the App to forget a window whose destructor is already
            // running.
            g_signal_handlers_disconnect_by_data(view_, this);
            g_signal_handlers_disconnect_by_data(window_, this);
            gtk_widget_destroy(GTK_WIDGET(window_));
            g_object_unref(window_);
        }
    }

    const std::string& label() const override { return label_; }
    // This is the widget's shown flag, so a minimised window still counts as visible.
    bool is_visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
    bool is_minimised() const override { return minimised_; }
    std::optional<std::string> current_url() const override {
        const char* uri = webkit_web_view_get_uri(view_);
        if (uri == nullptr) return std::nullopt;
        return std::string(uri);
    }
    void show() override { gtk_widget_show(GTK_WIDGET(window_)); }
    void hide() override { gtk_widget_hide(GTK_WIDGET(window_)); }
    // A request to the window manager: is_minimised() changes only when the state event reaches
    // on_state.
    void unminimise() override { gtk_window_deiconify(window_); }
    // Presenting also shows a window that was hidden.
    void focus() override { gtk_window_present(window_); }
    // Success means only that the load was requested. The filter may still refuse the address, and
    // a load that fails later is not reported here.
    std::expected<void, std::string> navigate(const std::string& url) override {
        webkit_web_view_load_uri(view_, url.c_str());
        return {};
    }
    GtkWindow* gtk_window() const override { return window_; }
    WebKitWebView* web_view() const override { return view_; }

  private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, WebWindow* self) {
        // The answer may come after this handler has returned, so the reply is kept alive by hand.
        // The closure gives that reference back, which means it must run once and no more.
        webkit_script_message_reply_ref(reply);
        // The context is borrowed from the value, and the closure needs it later to build the
        // answer's string.
        auto context = GObjectPtr<JSCContext>::ref(jsc_value_get_context(value));
        CommandReply answer(self->app_.main_thread(), [reply, context](std::string envelope) {
            JSCValue* text = jsc_value_new_string(context.get(), envelope.c_str());
            webkit_script_message_reply_return_value(reply, text);
            g_object_unref(text);
            webkit_script_message_reply_unref(reply);
        });
        std::string text;
        // A message that is not a string is delivered as empty text rather than dropped.
        if (jsc_value_is_string(value)) {
            GCharPtr chars(jsc_value_to_string(value));
            text = chars ? chars.get() : "";
        }
        self->app_.deliver_command(self->label_, self->view_, std::move(text), std::move(answer));
        // TRUE tells WebKit that the reply is taken care of, now or later.
        return TRUE;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, WebWindow* self) {
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(navigation);
                const char* uri =
                    webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                // The test for an empty filter comes first because calling an empty std::function
                // throws. A missing address is passed as "", since a string_view must not be built
                // from null.
                bool allowed = !self->options_.navigation_filter ||
                               self->options_.navigation_filter(uri != nullptr ? uri : "");
                if (allowed) {
                    webkit_policy_decision_use(decision);
                } else {
                    webkit_policy_decision_ignore(decision);
                }
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
                auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                self->refuse_new_window(
                    webkit_navigation_policy_decision_get_navigation_action(navigation));
                // Ignoring the decision ends the request here, so WebKit does not go on to
                // on_create for the same link.
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
                // Anything the view cannot show would become a download.
                auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
                    webkit_policy_decision_ignore(decision);
                    return TRUE;
                }
                return FALSE;
            }
            default:
                return FALSE;
        }
    }

    // Only informs the handler; both callers refuse the window themselves. The request is a local
    // object, so a handler must copy what it wants to keep.
    void refuse_new_window(WebKitNavigationAction* action) {
        if (!options_.new_window_handler) return;
        NewWindowRequest request;
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        request.url = uri != nullptr ? uri : "";
        request.user_gesture = webkit_navigation_action_is_user_gesture(action);
        options_.new_window_handler(request);
    }

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, WebWindow* self) {
        self->refuse_new_window(action);
        return nullptr;
    }

    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          WebWindow* self) {
        // A termination asked for through the API is deliberate and gets no reload. With a reload
        // already pending, a second signal neither adds a timer nor lengthens the wait.
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || self->restart_ != 0) return;
        // Reload the same address after a pause that grows while the web
        // process keeps dying before a page comes up, so that one that cannot
        // start does not burn a core.
        const auto wait = self->backoff_.next();
        // If no page finishes loading in between, the waits run 500, 1000, 2000 ms and so on, up
        // to 30000.
        self->restart_ = g_timeout_add(
            static_cast<guint>(wait.count()),
            +[](gpointer data) -> gboolean {
                auto* window = static_cast<WebWindow*>(data);
                // Returning G_SOURCE_REMOVE ends this source, so its number is cleared first: the
                // destructor must not remove it again, and the next crash must be able to schedule
                // a reload.
                window->restart_ = 0;
                webkit_web_view_reload(window->view_);
                return G_SOURCE_REMOVE;
            },
            self);
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, WebWindow* self) {
        // Earlier load stages do not count, so a page that brings its process down while loading
        // keeps lengthening the wait.
        if (event == WEBKIT_LOAD_FINISHED) self->backoff_.page_loaded();
    }

    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                          WebWindow*) {
        webkit_permission_request_deny(request);
        return TRUE;
    }

    static void on_view_close(WebKitWebView*, WebWindow*) {
        // A page's window.close() never closes the program's window.
    }

    // True shows no menu: nothing that edits or copies text was offered.
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult*, WebWindow*) {
        return keep_editing_items(menu) ? FALSE : TRUE;
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, WebWindow* self) {
        WindowEvent event{WindowEvent::Kind::close_requested};
        self->app_.window_event(*self, event);
        // The veto is read as soon as window_event returns, so it must be set during that call.
        // FALSE lets GTK destroy the window, which leads to on_destroy.
        return event.close_prevented ? TRUE : FALSE;
    }

    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, WebWindow* self) {
        // The event carries the complete new state, not just the change, so maximising a window,
        // for example, cannot upset this flag.
        self->minimised_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        return FALSE;
    }

    static gboolean on_focus_in(GtkWidget*, GdkEvent*, WebWindow* self) {
        WindowEvent event{WindowEvent::Kind::focused};
        self->app_.window_event(*self, event);
        // FALSE lets GTK's own focus handling run as well.
        return FALSE;
    }

    static gboolean on_focus_out(GtkWidget*, GdkEvent*, WebWindow* self) {
        WindowEvent event{WindowEvent::Kind::unfocused};
        self->app_.window_event(*self, event);
        return FALSE;
    }

    static void on_destroy(GtkWidget*, WebWindow* self) {
        // Destroyed by the window system rather than by us: forget the window.
        self->background_.reset();
        g_signal_handlers_disconnect_by_data(self->window_, self);
        g_signal_handlers_disconnect_by_data(self->view_, self);
        g_object_unref(self->window_);
        // The destructor, reached through forget_window below, sees the null and skips the
        // window's teardown.
        self->window_ = nullptr;
        WindowEvent event{WindowEvent::Kind::destroyed};
        self->app_.window_event(*self, event);
        // Nothing may touch `self` after this call.
        self->app_.forget_window(self->label_);  // deletes self
    }

    // Borrowed: the App must outlive the window, because the handlers call it right up to
    // destruction.
    App& app_;
    std::string label_;
    WindowOptions options_;
    GObjectPtr<WebKitUserContentManager> content_;
    WebKitWebView* view_ = nullptr;
    GtkWindow* window_ = nullptr;
    std::optional<SchemeBackground> background_;
    bool minimised_ = false;
    RestartBackoff backoff_;
    guint restart_ = 0;  // the pending reload after the web process died
};

std::unique_ptr<Window> make_web_window(App& app, WebKitWebContext* context,
                                        const WindowSettings& settings, WindowOptions options) {
    // The signal connections store the object's address, so it is built on the heap and never
    // moved.
    return std::make_unique<WebWindow>(app, context, settings, std::move(options));
}

}  // namespace orvek::webview
