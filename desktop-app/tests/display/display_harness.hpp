#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "webview/asset_table.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace orvek::test {

// The test pages of tests/display/pages, embedded at build time.
webview::AssetTable display_pages();

// Turns the main loop until `done` is true. Gives up (and fails the test)
// only after a long guard meant for a hung program, not for timing.
bool spin_until(const std::function<bool()>& done, const std::string& what);

// Runs `body` as an async function in the page and answers its result as
// JSON (the body's return value goes through JSON.stringify), or the error
// text when the script could not run.
std::expected<nlohmann::json, std::string> run_js(WebKitWebView* view, const std::string& body);

// Waits until the view has finished loading a page at an address.
bool wait_for_page(WebKitWebView* view);

// A temporary folder removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace orvek::test
