/*
 * Turns WebKit's asynchronous calls into blocking ones for the display tests, by running the
 * default GLib main context on the calling thread until a condition holds. Scripts and page loads
 * both wait through the same loop, so their callbacks run inside the wait and share its time
 * limit. A condition may itself run a script, which nests one wait in another.
 */
#include "display_harness.hpp"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>

namespace orvek::test {

bool spin_until(const std::function<bool()>& done, const std::string& what) {
    // A hung program, not a slow one: the guard is far above any run.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // The blocking iteration below sleeps until some source is ready. This timer wakes it every 20
    // ms, so the condition and the deadline are checked even when nothing else happens.
    guint tick = g_timeout_add(
        20, [](void*) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool reached = done();
    while (!reached && std::chrono::steady_clock::now() < give_up) {
        g_main_context_iteration(nullptr, TRUE);
        reached = done();
    }
    g_source_remove(tick);
    if (!reached) ADD_FAILURE() << "never happened: " << what;
    return reached;
}

std::expected<nlohmann::json, std::string> run_js(WebKitWebView* view, const std::string& body) {
    struct Outcome {
        bool finished = false;
        std::string text;
        std::string error;
    } outcome;
    // The inner async function lets the body use both return and await. Undefined becomes null
    // because JSON.stringify would give no text for it; a body of "return 1 + 1;" arrives as "2".
    std::string wrapped = "const value = await (async () => {\n" + body +
                          "\n})();\nreturn JSON.stringify(value === undefined ? null : value);";
    webkit_web_view_call_async_javascript_function(
        view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, void* data) {
            auto* out = static_cast<Outcome*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                out->error = error != nullptr ? error->message : "script failed";
                g_clear_error(&error);
            } else {
                char* text = jsc_value_to_string(value);
                out->text = text != nullptr ? text : "null";
                g_free(text);
                g_object_unref(value);
            }
            out->finished = true;
        },
        &outcome);
    if (!spin_until([&] { return outcome.finished; }, "script: " + body))
        return std::unexpected("hung");
    if (!outcome.error.empty()) return std::unexpected(outcome.error);
    // Checked first because parse throws on invalid text.
    if (!nlohmann::json::accept(outcome.text)) return std::unexpected("not JSON: " + outcome.text);
    return nlohmann::json::parse(outcome.text);
}

// A view that has not begun to load is not loading either, hence the address check.
bool wait_for_page(WebKitWebView* view) {
    return spin_until(
        [view] {
            return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr;
        },
        "page load");
}

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orvek-display-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place; on failure path_ stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvek::test
