/*
 * Turns the program's compile-time constants into the settings the web-view layer starts from.
 * built_in_configuration gathers identity, version, window, policy, permissions and capability
 * into one value, and to_app_config flattens that value, together with the assets, icons and run
 * options, into a webview::AppConfig. The folder functions stand apart from this path: they read
 * the environment on each call and only compute a path, creating nothing on disk.
 */
#include "config/app_config.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "config/icons.hpp"

namespace orvek {
namespace {

std::optional<std::uint64_t> plain_number(std::string_view text) {
    // A lone "0" passes but "01" does not, so each number has exactly one spelling.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // For an unsigned type from_chars takes no sign or leading blank and reports a value past 64
    // bits as an error. It stops at the first non-digit, so "3-beta" parses as 3 but is refused
    // here because the end was not reached.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

[[noreturn]] void stop(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}

std::optional<std::filesystem::path> xdg_folder(const char* variable,
                                                const char* fallback_under_home) {
    const char* value = std::getenv(variable);
    std::filesystem::path base;
    // A relative value counts as unset. With XDG_DATA_HOME=data and HOME=/home/u the result is
    // /home/u/.local/share/com.tallowmeric.orvek/webview; HOME is not consulted when the variable
    // holds an absolute path.
    if (value != nullptr && value[0] == '/') {
        base = value;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return std::nullopt;
        base = std::filesystem::path(home) / fallback_under_home;
    }
    return base / std::string(product_identifier) / "webview";
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    auto first = text.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    auto second = text.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto major = plain_number(text.substr(0, first));
    auto minor = plain_number(text.substr(first + 1, second - first - 1));
    auto patch = plain_number(text.substr(second + 1));
    if (!major || !minor || !patch) return std::nullopt;
    return SemanticVersion{*major, *minor, *patch};
}

std::vector<PolicyDirective> content_security_policy(PolicyKind kind) {
    // A scheme source needs the trailing colon, giving "orvek-ipc:"; without it the policy would
    // read the word as a host name.
    std::vector<std::string> connect{std::string(ipc_scheme) + ":"};
    if (kind == PolicyKind::development) connect.emplace_back(development_socket_source);
    return {
        {"default-src", {"'none'"}},
        {"script-src", {"'self'"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"font-src", {"'self'", "data:"}},
        {"img-src", {"'self'", "https://" + std::string(avatar_image_host)}},
        {"connect-src", std::move(connect)},
        {"base-uri", {"'none'"}},
        {"form-action", {"'none'"}},
        {"frame-ancestors", {"'none'"}},
    };
}

std::string policy_text(const std::vector<PolicyDirective>& policy) {
    std::string text;
    for (const PolicyDirective& directive : policy) {
        if (!text.empty()) text += "; ";
        text += directive.name;
        // The blank goes before each source, so a directive without sources comes out as its bare
        // name with nothing trailing.
        for (const std::string& source : directive.sources) text += " " + source;
    }
    return text;
}

BuiltInConfiguration built_in_configuration() {
    BuiltInConfiguration config;
    config.identity = {std::string(product_name), std::string(product_version),
                       std::string(product_identifier)};
    auto version = parse_semantic_version(product_version);
    if (!version) stop("built-in version does not parse");
    config.version = *version;

    webview::WindowSettings main;
    main.label = main_window_label;
    main.title = product_name;
    main.entry_page = "index.html";
    main.size = {1040, 700};
    main.min_size = webview::Size{680, 500};
    main.create_at_startup = false;  // the shell's set-up step creates it
    main.visible = true;
    main.resizable = true;
    main.background = page_background;
    config.windows.push_back(main);

    config.policy = content_security_policy(PolicyKind::production);
    config.permissions = {
        {"allow-desktop", {std::string(desktop_command)}, {}},
        {"deny-desktop", {}, {std::string(desktop_command)}},
    };
    // The grant of capability "main" is what allow-desktop allows.
    webview::Capability capability;
    capability.identifier = main_capability;
    capability.windows = {std::string(main_window_label)};
    // This relies on allow-desktop being listed first above; another permission placed ahead of it
    // would change what the page may call.
    capability.commands = config.permissions.front().allow;
    capability.local_pages_only = true;
    config.capabilities.push_back(capability);

    config.development_url = development_server_url;
    if (!config.development_url.starts_with("http://") || !config.development_url.ends_with("/")) {
        stop("built-in development address does not parse");
    }
    config.frontend_dist = frontend_dist;
    return config;
}

webview::AppConfig to_app_config(const BuiltInConfiguration& config, webview::AssetTable assets,
                                 const RunOptions& options) {
    webview::AppConfig app;
    app.identity = config.identity;
    app.windows = config.windows;
    app.origin = {std::string(local_app_scheme), std::string(local_app_host)};
    // The text follows the kind chosen in built_in_configuration, which is production, so the
    // development socket is not among its connect sources.
    app.serve.content_security_policy = policy_text(config.policy);
    app.serve.entry_path = "/index.html";
    app.refusing_schemes = {std::string(ipc_scheme)};
    app.capabilities = config.capabilities;
    app.assets = assets;
    for (const IconImage& image : program_icon_images()) {
        // The pointer leads into the static list kept by program_icon_images, which is not altered
        // once built, so the bytes outlive this function.
        app.window_icons.emplace_back(reinterpret_cast<const unsigned char*>(image.png.data()),
                                      image.png.size());
    }
    app.bridge_global = bridge_global;
    app.bridge_handler = bridge_handler;
    app.data_folder = options.data_folder;
    app.cache_folder = options.cache_folder;
    app.automation = options.automation;
    return app;
}

std::optional<std::filesystem::path> web_data_folder() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}
std::optional<std::filesystem::path> web_cache_folder() {
    return xdg_folder("XDG_CACHE_HOME", ".cache");
}

}  // namespace orvek
