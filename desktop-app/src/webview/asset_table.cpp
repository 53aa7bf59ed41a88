#include "webview/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace orvek::webview {

const AssetEntry* AssetTable::find(std::string_view path) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                               [](const AssetEntry& e, std::string_view p) { return e.path < p; });
    if (it == entries_.end() || it->path != path) return nullptr;
    return &*it;
}

std::expected<std::string, std::string> decompress_asset(const AssetEntry& entry) {
    std::string out(entry.size, '\0');
    std::size_t decoded = entry.size;
    // One extra byte of room would be needed to tell "exactly the size" from
    // "more than the size"; brotli reports the latter as an error instead.
    auto result = BrotliDecoderDecompress(entry.compressed.size(), entry.compressed.data(),
                                          &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) {
        return std::unexpected("embedded asset " + std::string(entry.path) + " is damaged");
    }
    return out;
}

std::string_view mime_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".txt", "text/plain"},
    }};
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string_view ext = name.substr(dot);
        for (const auto& [suffix, type] : types) {
            if (std::ranges::equal(ext, suffix, [](char a, char b) {
                    return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
                })) {
                return type;
            }
        }
    }
    return "application/octet-stream";
}

}  // namespace orvek::webview
