#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "version/program_version.hpp"
#include "webview/application.hpp"

namespace orvek {

// Settings of the program, each in one place.
inline constexpr std::string_view product_name = "ORVEK";
// The version comes from package.json, through the build.
inline constexpr std::string_view product_version = kProgramVersion;
inline constexpr std::string_view product_identifier = "com.tallowmeric.orvek";
inline constexpr std::string_view package_name = "orvek-desktop";
// The one host avatar pictures load from, over https only.
inline constexpr std::string_view avatar_image_host = "avatars.quendral.example";
// The local origin of the program's pages, with the root path.
inline constexpr std::string_view local_app_url = "orvek://app/";
inline constexpr std::string_view local_app_scheme = "orvek";
inline constexpr std::string_view local_app_host = "app";
// The command bridge's endpoint as the policy names it: a scheme that this
// program registers and that refuses every request, so naming it lets the
// page open no connection anywhere.
inline constexpr std::string_view ipc_scheme = "orvek-ipc";
// The page global and the script message handler of the command bridge.
inline constexpr std::string_view bridge_global = "__ORVEK__";
inline constexpr std::string_view bridge_handler = "orvek";
// Only while the page comes from the development server.
inline constexpr std::string_view development_server_url = "http://127.0.0.1:1420/";
inline constexpr std::string_view development_socket_source = "ws://127.0.0.1:1420";
// The front-end build folder, relative to the desktop program's folder.
inline constexpr std::string_view frontend_dist = "../dist";
// The one window, found by this label.
inline constexpr std::string_view main_window_label = "main";
// The page's own background, its surface colour, in the light and the dark
// scheme (oklch(100% 0 0) and oklch(20.5% 0 0) in its style sheet): the
// window and the web view show it until the page paints, so that no frame
// of the window is another colour than the page's.
inline constexpr webview::SchemeColours page_background{{0xff, 0xff, 0xff}, {0x17, 0x17, 0x17}};
// The one page command and its capability.
inline constexpr std::string_view desktop_command = "desktop";
inline constexpr std::string_view main_capability = "main";

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "MAJOR.MINOR.PATCH" of plain decimal numbers without leading zeros.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PolicyDirective {
    std::string name;
    std::vector<std::string> sources;
};

enum class PolicyKind { production, development };

// The content security policy, directive by directive, in order.
std::vector<PolicyDirective> content_security_policy(PolicyKind kind = PolicyKind::production);
// Directives joined by "; ", each its name and sources joined by blanks.
std::string policy_text(const std::vector<PolicyDirective>& policy);

// A permission of the application's own command manifest.
struct Permission {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

struct BuiltInConfiguration {
    webview::AppIdentity identity;
    SemanticVersion version;
    std::vector<webview::WindowSettings> windows;
    std::vector<PolicyDirective> policy;
    std::vector<Permission> permissions;
    std::vector<webview::Capability> capabilities;
    std::string development_url;
    std::string frontend_dist;
};

// Built once at start-up; a built-in value that does not parse stops the
// program (it cannot with the values above).
BuiltInConfiguration built_in_configuration();

struct RunOptions {
    bool automation = false;
    std::filesystem::path data_folder;  // empty: web data in memory only
    std::filesystem::path cache_folder;
};

// The web-view layer's configuration: the built-in one with the embedded
// assets and icons.
webview::AppConfig to_app_config(const BuiltInConfiguration& config, webview::AssetTable assets,
                                 const RunOptions& options);

// The owner-only folders of the web view's data: under $XDG_DATA_HOME (when
// absolute, else ~/.local/share) and $XDG_CACHE_HOME (else ~/.cache), in a
// folder named by the identifier. None without a home folder.
std::optional<std::filesystem::path> web_data_folder();
std::optional<std::filesystem::path> web_cache_folder();

}  // namespace orvek
