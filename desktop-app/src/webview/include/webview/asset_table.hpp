#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace orvek::webview {

// One embedded file: its path on the local origin, its MIME type, and its
// bytes compressed with brotli. The table is generated at build time.
struct AssetEntry {
    std::string_view path;  // starts with "/"
    std::string_view mime_type;
    std::span<const unsigned char> compressed;
    std::size_t size;  // of the decompressed bytes
};

// Entries sorted by path (byte order), so lookup is a binary search.
class AssetTable {
  public:
    constexpr AssetTable() = default;
    explicit constexpr AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

    const AssetEntry* find(std::string_view path) const;
    std::span<const AssetEntry> entries() const { return entries_; }

  private:
    std::span<const AssetEntry> entries_;
};

// The decompressed bytes of an entry; fails when the stored bytes do not
// decode to exactly the recorded size.
std::expected<std::string, std::string> decompress_asset(const AssetEntry& entry);

// The MIME type the local origin serves a file name with.
std::string_view mime_type_for(std::string_view path);

}  // namespace orvek::webview
