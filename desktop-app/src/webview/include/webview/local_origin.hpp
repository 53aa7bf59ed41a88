#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webview/asset_table.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace orvek::webview {

// Where the program's own pages live: a custom URI scheme with one host,
// e.g. "orvek://app/". Nothing else is ever served on that scheme.
struct LocalOrigin {
    std::string scheme;  // "orvek"
    std::string host;    // "app"

    // "orvek://app/"
    std::string root_url() const { return scheme + "://" + host + "/"; }
    // True when `url` has this scheme and host, no port and no user name or
    // password. Path, query and fragment do not count.
    bool contains(std::string_view url) const;
};

// What the local origin sends for every file: the page's security policy and
// the entry page that "/" stands for.
struct ServePolicy {
    std::string content_security_policy;
    std::string entry_path = "/index.html";
};

struct AssetResponse {
    int status = 200;
    std::string mime_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Answers one request for the local origin from the table: "/" is the entry
// page, the query plays no part (the caller passes the path alone), unknown
// paths are 404 and methods other than GET and HEAD 405. Every answer carries
// the security policy.
AssetResponse serve_local_request(const AssetTable& table, const ServePolicy& policy,
                                  std::string_view method, std::string_view host,
                                  const LocalOrigin& origin, std::string_view path);

// Registers the origin's scheme on the context: served from `table`, treated
// as a secure context whose module scripts load like same-origin ones. The
// table must outlive the context.
void register_local_origin(WebKitWebContext* context, const LocalOrigin& origin,
                           const AssetTable& table, const ServePolicy& policy);

// Registers a scheme that refuses every request with an error: the IPC
// endpoint named in the policy, which must never reach any server.
void register_refusing_scheme(WebKitWebContext* context, const std::string& scheme);

}  // namespace orvek::webview
