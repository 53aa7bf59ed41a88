#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvek {

// The raw 32-byte SHA-256 digest of a byte string.
using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256_digest(std::string_view bytes);

// The 64 lower-case hex digits of the SHA-256 of `bytes`, first byte first.
// Session files are named by it and the session revision text is made of it.
std::string sha256_hex(std::string_view bytes);

}  // namespace orvek
