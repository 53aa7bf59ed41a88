// The web-view layer's own check of every page message, on real windows:
// only the window labelled "main" showing a local page reaches a handler.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "config/app_config.hpp"
#include "display_harness.hpp"
#include "webview/application.hpp"

namespace orvek {
namespace {

using test::run_js;
using test::spin_until;

// Each test gets a fresh application whose one command handler records every call that reaches it.
// An empty handled_ at the end therefore shows that the message was refused before the handler
// ran.
class LayerPermission : public ::testing::Test {
  protected:
    void SetUp() override {
        webview::ApplicationBuilder builder;
        builder.on_command([this](const webview::AppHandle&, webview::CommandCall& call) {
            handled_.push_back(call.window_label + ":" + call.command);
            call.reply.resolve("handled");
            return true;
        });
        webview::AppConfig config =
            to_app_config(built_in_configuration(), test::display_pages(), {});
        // With the configured windows dropped, each test creates its single window through open()
        // and chooses the label under test.
        config.windows.clear();
        auto app = builder.build(std::move(config));
        ASSERT_TRUE(app.has_value()) << app.error();
        app_ = *app;
        ASSERT_TRUE(app_->start().has_value());
    }
    void TearDown() override {
        // A fatal failure in SetUp skips the test body but still runs TearDown, so app_ can be
        // null here.
        if (app_) app_->finish();
        app_.reset();
    }

    WebKitWebView* open(const std::string& label) {
        webview::WindowSettings settings;
        settings.label = label;
        settings.title = label;
        auto window = app_->create_window(settings, {});  // no filter: every page loads
        EXPECT_TRUE(window.has_value());
        WebKitWebView* view = (*window)->web_view();
        EXPECT_TRUE(test::wait_for_page(view));
        // The end of loading is not enough: the page's own script must have set its flag. An error
        // from run_js compares unequal to true, so a failed script just means another try.
        EXPECT_TRUE(spin_until(
            [&] { return run_js(view, "return window.__probe_loaded === true;") == true; },
            "local page"));
        return view;
    }

    webview::AppHandle app_;
    std::vector<std::string> handled_;
};

// Posts to WebKit's message handler without going through the shim, so it also works on a page
// that has none. It reports whether each of the two exists, so a missing handler is an answer
// rather than a script error.
constexpr const char* post_directly = R"(
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvek;
  if (!handler) return {shim: typeof window.__ORVEK__, handler: false};
  const text = await handler.postMessage(JSON.stringify({command: "desktop", args: {request: {op: "session"}}}));
  return {shim: typeof window.__ORVEK__, handler: true, envelope: JSON.parse(text)};)";

TEST_F(LayerPermission, MainWindowLocalPageIsHandled) {
    WebKitWebView* view = open("main");
    auto answer = run_js(
        view, R"(return await window.__ORVEK__.invoke("desktop", {request: {op: "session"}});)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, "handled");
    // Comparing the whole list also catches a call delivered twice.
    EXPECT_EQ(handled_, std::vector<std::string>{"main:desktop"});
}

TEST_F(LayerPermission, AnotherWindowIsRefused) {
    WebKitWebView* view = open("other");
    // A rejection with plain text gives "string", an Error object would give "object", and a call
    // that went through gives "handled".
    auto answer = run_js(view, R"(
      try { await window.__ORVEK__.invoke("desktop", {request: {op: "session"}}); return "handled"; }
      catch (error) { return typeof error; })");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, "string");
    EXPECT_TRUE(handled_.empty());
}

TEST_F(LayerPermission, ANonLocalPageGetsNoShimAndItsMessagesAreRefused) {
    WebKitWebView* view = open("main");
    // The markup is passed in directly and the address only labels it, so no server is needed. The
    // window is still "main"; only the page's origin changes.
    webkit_web_view_load_html(view, "<!doctype html><title>outside</title><p>outside</p>",
                              "http://127.0.0.1:9/");
    // Waits for the new address too, since the local page could still satisfy a check for finished
    // loading alone.
    ASSERT_TRUE(spin_until(
        [&] {
            const char* uri = webkit_web_view_get_uri(view);
            return uri != nullptr && std::string(uri) == "http://127.0.0.1:9/" &&
                   !webkit_web_view_is_loading(view);
        },
        "outside page"));
    auto answer = run_js(view, post_directly);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["shim"], "undefined");
    // Either outcome passes: no handler in the page at all, or one that answers with an error
    // text.
    if ((*answer)["handler"] == true) {
        ASSERT_TRUE((*answer)["envelope"].contains("err")) << answer->dump();
        EXPECT_TRUE((*answer)["envelope"]["err"].is_string());
    }
    EXPECT_TRUE(handled_.empty());
}

TEST_F(LayerPermission, MalformedMessagesAreRefusedWithText) {
    WebKitWebView* view = open("main");
    // In turn a number, an object, text that is not JSON, and JSON whose command is not a string.
    // Each must be answered with an envelope: a rejected promise would end the script and fail the
    // test.
    auto answer = run_js(view, R"(
      const handler = window.webkit.messageHandlers.orvek;
      const replies = [];
      for (const message of [42, {command: "desktop"}, "not json", JSON.stringify({command: 1})]) {
        replies.push(JSON.parse(await handler.postMessage(message)));
      }
      return replies;)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    ASSERT_EQ(answer->size(), 4u);
    for (const auto& reply : *answer) {
        ASSERT_TRUE(reply.contains("err")) << reply.dump();
        EXPECT_TRUE(reply["err"].is_string());
    }
    EXPECT_TRUE(handled_.empty());
}

}  // namespace
}  // namespace orvek
