#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvek {

// Characters, besides the unreserved ones, that encode_percent_escapes keeps
// as they are in the authority of an API base (17 characters) ...
inline constexpr std::string_view authority_kept_set = "!$&'()*+,;=:[]<>\"";
// ... and in its path (9 characters).
inline constexpr std::string_view path_kept_set = "$&+,/:;=@";

// Copies the bytes of `text`, turning every "%" and two hex digits (either
// case) into that byte. A "%" without two hex digits after it makes the whole
// decoding fail. The result need not be UTF-8.
std::optional<std::string> decode_percent_escapes(std::string_view text);

// Keeps ASCII letters, digits, "-", ".", "_", "~" and the bytes of `kept`;
// writes every other byte (each byte of a multi-byte character included) as
// "%" and two upper-case hex digits.
std::string encode_percent_escapes(std::string_view bytes, std::string_view kept);

}  // namespace orvek
