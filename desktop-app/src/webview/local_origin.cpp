/*
 * Serves pages from an asset table to WebKit under a custom scheme, and can also refuse a whole
 * scheme. A request reaches on_local_request, which takes the method, host and path out of it;
 * serve_local_request turns them into a plain response without touching WebKit, and answer
 * converts that into WebKit's own objects. The origin, the policy and a pointer to the table
 * travel as the handler's user data, set up once at registration. A refusing scheme uses none of
 * this: its handler ends each request with an error.
 */
#include "webview/local_origin.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "webview/gobject_ptr.hpp"

namespace orvek::webview {
namespace {

// A view need not end in a null byte, so the sizes are compared first and then bound how far the
// comparison reads. Only ASCII letters are folded, whatever the locale.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

}  // namespace

// Scheme and host match in either case of letters, but the right host followed by :80 or preceded
// by a user name is still outside the origin. An address that does not parse, or has no host, is
// outside too.
bool LocalOrigin::contains(std::string_view url) const {
    // g_uri_parse needs a null-terminated string, which a view does not promise.
    std::string text(url);
    std::unique_ptr<GUri, UriDeleter> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri) return false;
    const char* uri_scheme = g_uri_get_scheme(uri.get());
    const char* uri_host = g_uri_get_host(uri.get());
    if (g_uri_get_userinfo(uri.get()) != nullptr) return false;
    if (g_uri_get_port(uri.get()) != -1) return false;
    if (uri_scheme == nullptr || uri_host == nullptr) return false;
    return equal_ignoring_case(uri_scheme, scheme) && equal_ignoring_case(uri_host, host);
}

// The checks run in order, so a wrong host answers 404 even when the method is wrong too. On
// success the status is not set here and stays at the default of AssetResponse.
AssetResponse serve_local_request(const AssetTable& table, const ServePolicy& policy,
                                  std::string_view method, std::string_view host,
                                  const LocalOrigin& origin, std::string_view path) {
    AssetResponse response;
    // Set before any check, so that refusals carry the same headers as pages.
    response.headers = {
        {"Content-Security-Policy", policy.content_security_policy},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-cache"},
    };
    // Fills the shared response and returns a copy of it, headers included.
    auto fail = [&](int status, std::string text) {
        response.status = status;
        response.mime_type = "text/plain";
        response.body = std::move(text);
        return response;
    };
    if (!equal_ignoring_case(host, origin.host)) return fail(404, "not found");
    if (method != "GET" && method != "HEAD") return fail(405, "method not allowed");
    std::string_view wanted =
        (path.empty() || path == "/") ? std::string_view(policy.entry_path) : path;
    const AssetEntry* entry = table.find(wanted);
    if (entry == nullptr) return fail(404, "not found");
    auto bytes = decompress_asset(*entry);
    if (!bytes) return fail(500, bytes.error());
    response.mime_type = std::string(entry->mime_type);
    // HEAD goes through the same lookup and decompression as GET, so it gets the same status and
    // type, but its body stays empty.
    if (method == "GET") response.body = std::move(*bytes);
    return response;
}

namespace {

// Origin and policy are copies; the table is only pointed to, so it must outlive the registration
// of the scheme.
struct OriginData {
    LocalOrigin origin;
    const AssetTable* table;
    ServePolicy policy;
};

// Covers the statuses serve_local_request sets; its 500 falls to the default. A new status there
// needs a case here.
const char* reason_for(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        default:
            return "Internal Server Error";
    }
}

void answer(WebKitURISchemeRequest* request, AssetResponse response) {
    // The body moves to the heap because WebKit may read the stream after this function returns.
    // The GBytes frees the string when its last reference goes.
    auto* body = new std::string(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](void* p) { delete static_cast<std::string*>(p); }, body);
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
    // The stream holds its own reference, so only ours is dropped here.
    g_bytes_unref(bytes);
    auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status),
                                          reason_for(response.status));
    webkit_uri_scheme_response_set_content_type(reply.get(), response.mime_type.c_str());
    // The headers replace those WebKit would derive, so they name the type
    // too: without it a nosniff answer is refused as a classic script.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", response.mime_type.c_str());
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // The response takes ownership of the headers.
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void on_local_request(WebKitURISchemeRequest* request, void* data) {
    const auto& origin = *static_cast<OriginData*>(data);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    GCharPtr host;
    {
        // The host is parsed out of the full address. If that fails it stays unset and is passed
        // on as an empty string, which goes through the same host check.
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        std::unique_ptr<GUri, UriDeleter> parsed(g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr));
        if (parsed && g_uri_get_host(parsed.get()) != nullptr)
            host = GCharPtr(g_strdup(g_uri_get_host(parsed.get())));
    }
    answer(request, serve_local_request(*origin.table, origin.policy,
                                        method != nullptr ? method : "GET", host ? host.get() : "",
                                        origin.origin, path != nullptr ? path : "/"));
}

// Fails the load with an I/O error instead of answering, so the page sees no response at all.
void on_refused_request(WebKitURISchemeRequest* request, void*) {
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "no connection is made here");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

}  // namespace

void register_local_origin(WebKitWebContext* context, const LocalOrigin& origin,
                           const AssetTable& table, const ServePolicy& policy) {
    // Owned by the registration: the destroy callback passed below deletes it.
    auto* data = new OriginData{origin, &table, policy};
    webkit_web_context_register_uri_scheme(context, origin.scheme.c_str(), &on_local_request, data,
                                           [](void* p) { delete static_cast<OriginData*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure keeps the pages from being treated as insecure content; CORS-enabled lets
    // cross-origin requests be made to the scheme.
    webkit_security_manager_register_uri_scheme_as_secure(security, origin.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, origin.scheme.c_str());
}

void register_refusing_scheme(WebKitWebContext* context, const std::string& scheme) {
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_refused_request, nullptr,
                                           nullptr);
}

}  // namespace orvek::webview
