#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvek {

// A failed operation as the interface receives it: the HTTP-like status it is
// answered with and a code naming the failure ("session_changed", ...).
struct ErrorReply {
    std::uint16_t status = 0;
    std::string code;

    friend bool operator==(const ErrorReply&, const ErrorReply&) = default;
};

inline ErrorReply make_error_reply(std::uint16_t status, std::string_view code) {
    return ErrorReply{status, std::string(code)};
}

}  // namespace orvek
