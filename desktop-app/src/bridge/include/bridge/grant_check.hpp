#pragma once

// The rules a device-code grant from the service must meet before its user
// code is shown and its verification page is opened in the browser.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ipc/url/url.hpp"
#include "model/answer_records.hpp"

namespace orvek {

inline constexpr std::size_t kMaxDeviceCodeBytes = 2048;
inline constexpr std::size_t kMaxVerificationUriBytes = 2048;
// The longest a challenge may live, in seconds.
inline constexpr std::uint64_t kMaxGrantLifetimeSeconds = 600;
// The path every verification page ends with.
inline constexpr std::string_view kVerificationPathEnd = "/activate";

// Nine bytes: four, "-", four; each of the eight an upper-case letter or a
// digit 2 to 7 (the base32 alphabet), so the code reads the same everywhere
// it is typed.
bool is_user_code(std::string_view code);

// The parsed verification page when the grant meets every rule:
// - the device code is 1 to 2048 bytes and appears neither in the user code
//   nor in the page address (it must never reach the screen or the browser);
// - the address is at most 2048 bytes without white space, control
//   characters or backslashes, and parses as an absolute URL without user
//   name, password, query or fragment whose path ends with "/activate";
// - it is https, or http to this machine only (localhost, 127.x.x.x, ::1);
// - the lifetime is 1 to 600 seconds, the interval 1 second to the lifetime.
// None otherwise.
std::optional<url::Url> check_grant(const Grant& grant);

}  // namespace orvek
