/*
 * Parses URL hosts into a Host value and writes them back as text. parse_host tries a bracketed
 * IPv6 address first, then an opaque host if the caller asked for one, and otherwise decodes the
 * input and converts it to an ASCII domain. That ASCII form is then tested for a numeric last
 * label, which decides between an IPv4 address and a domain. Failure at any stage is reported as
 * an empty optional. Host::serialize turns the stored numbers or text back into a string, and
 * is_loopback_host classifies an already parsed host.
 */
#include "ipc/url/host.hpp"

#include <algorithm>
#include <vector>

#include "ipc/url/code_points.hpp"
#include "ipc/url/idna.hpp"
#include "ipc/url/percent_encode_sets.hpp"

namespace orvek::url {
namespace {

bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
        case 0x00:
        case 0x09:
        case 0x0A:
        case 0x0D:
        case U' ':
        case U'#':
        case U'/':
        case U':':
        case U'<':
        case U'>':
        case U'?':
        case U'@':
        case U'[':
        case U'\\':
        case U']':
        case U'^':
        case U'|':
            return true;
        default:
            return false;
    }
}

// Always returns at least one part, so callers may use back() unchecked; "a." gives "a" and an
// empty part. The parts are views into the input, which has to outlive them.
std::vector<std::u32string_view> split_on_dots(std::u32string_view input) {
    std::vector<std::u32string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = input.find(U'.', start);
        if (dot == std::u32string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

// One part of an IPv4 address: decimal, octal with a leading "0", or hex with
// "0x". Values beyond 2^32 are clamped, which is enough to refuse them.
std::optional<std::uint64_t> parse_ipv4_number(std::u32string_view input) {
    if (input.empty()) return std::nullopt;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == U'0' && (input[1] == U'x' || input[1] == U'X')) {
        // A bare "0x" leaves no digits to read and so yields 0.
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == U'0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char32_t c : input) {
        const int digit = hex_value(c);
        // The radix test also refuses decimal digits that are not octal, so "08" fails.
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
        // Clamping on every step keeps the next multiplication far from overflowing 64 bits,
        // however long the input is.
        value = std::min<std::uint64_t>(value * radix + static_cast<unsigned>(digit),
                                        std::uint64_t{1} << 40);
    }
    return value;
}

bool is_all_ascii_digits(std::u32string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

// The "ends in a number" checker: whether the last label (ignoring one empty
// trailing label) reads as an IPv4 number, which makes the host an address.
bool ends_in_a_number(std::u32string_view input) {
    auto parts = split_on_dots(input);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::u32string_view last = parts.back();
    if (is_all_ascii_digits(last)) return true;
    if (last.size() >= 2 && last[0] == U'0' && (last[1] == U'x' || last[1] == U'X')) {
        // all_of is true for an empty range, so a bare "0x" counts as a number here, in line with
        // parse_ipv4_number.
        return std::all_of(last.begin() + 2, last.end(), is_ascii_hex_digit);
    }
    return false;
}

// Accepts one to four parts. All but the last are single bytes, and the last fills whatever bytes
// remain: "127.1" gives 1 + (127 << 24), or 0x7F000001, the same as 127.0.0.1.
std::optional<std::uint32_t> parse_ipv4(std::u32string_view input) {
    auto parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // The last of n parts covers 5 - n bytes: with two parts the shift is 24, so it must be below
    // 2^24; with four it is 8, so it must be below 256.
    const std::size_t shift = 8 * (5 - numbers.size());
    if (numbers.back() >= (std::uint64_t{1} << shift)) return std::nullopt;
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

// Opaque hosts get no percent-decoding, IDNA or IPv4 detection; they are only checked for
// forbidden code points and then escaped into text.
std::optional<Host> parse_opaque_host(std::u32string_view input) {
    if (std::any_of(input.begin(), input.end(), is_forbidden_host_code_point)) return std::nullopt;
    if (input.empty()) return Host{};
    Host host;
    host.kind = HostKind::opaque;
    for (char32_t c : input) append_percent_encoded(host.text, c, EncodeSet::c0_control);
    return host;
}

}  // namespace

// Expects the address without its brackets. Pieces are written from the front as they are read,
// and those after a "::" are moved to the end once their number is known.
std::optional<Ipv6Address> parse_ipv6(std::u32string_view input) {
    Ipv6Address address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    // Reading past the end yields a sentinel that matches no digit, colon or dot, so the parser
    // can look ahead without separate bounds checks.
    const auto at = [&](std::size_t i) -> char32_t {
        return i < input.size() ? input[i] : char32_t{0xFFFFFFFF};
    };
    constexpr char32_t eof = 0xFFFFFFFF;

    if (at(pointer) == U':') {
        // An address may start with a colon only as part of "::".
        if (at(pointer + 1) != U':') return std::nullopt;
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (at(pointer) != eof) {
        if (piece_index == 8) return std::nullopt;
        if (at(pointer) == U':') {
            // A second "::" would leave the number of zeros in each gap undecided.
            if (compress) return std::nullopt;
            ++pointer;
            // Skipping an index leaves that piece zero, so "::" always stands for at least one
            // zero piece.
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Stops after four hex digits; a fifth matches none of the branches that allow the address
        // to continue and is refused.
        while (length < 4 && is_ascii_hex_digit(at(pointer))) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(at(pointer)));
            ++pointer;
            ++length;
        }
        if (at(pointer) == U'.') {
            if (length == 0) return std::nullopt;
            // The digits just read as hex belong to a dotted IPv4 tail, so step back and read them
            // again as decimal.
            pointer -= length;
            // The IPv4 tail fills two pieces, so it can start no later than index 6.
            if (piece_index > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(pointer) != eof) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == U'.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return std::nullopt;
                    }
                }
                if (!is_ascii_digit(at(pointer))) return std::nullopt;
                while (is_ascii_digit(at(pointer))) {
                    const unsigned number = static_cast<unsigned>(at(pointer) - U'0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        // A digit after a leading zero is refused, so "01" fails here although
                        // parse_ipv4_number would read it as octal.
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) return std::nullopt;
                    ++pointer;
                }
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        } else if (at(pointer) == U':') {
            ++pointer;
            // A single colon has to be followed by another piece, so "1:" is refused.
            if (at(pointer) == eof) return std::nullopt;
        } else if (at(pointer) != eof) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // Moves the pieces after "::" to the end, last one first, swapping zeros into their place. For
    // "1::2", compress is 2 and piece_index is 3, so one swap exchanges pieces 2 and 7.
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        // Without "::" all eight pieces must have been given.
        return std::nullopt;
    }
    return address;
}

// Writes all four bytes in decimal, highest first, so a host entered as "127.1" comes out as
// 127.0.0.1.
std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int i = 3; i >= 0; --i) {
        out += std::to_string((address >> (8 * i)) & 0xFF);
        if (i != 0) out.push_back('.');
    }
    return out;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // Compress the first longest run of two or more zero pieces.
    std::optional<std::size_t> compress;
    // Starting at 1 keeps a lone zero piece from being compressed, and the strict comparison below
    // keeps the first of two equal runs.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0) ++end;
        if (end - i > best_length) {
            best_length = end - i;
            compress = i;
        }
        i = end;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // Any earlier piece has already written its own trailing colon, so one more completes
            // the "::"; only a run at the very start needs both.
            out += (i == 0) ? "::" : ":";
            ignore0 = true;
            continue;
        }
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (address[i] >> shift) & 0xF;
            // Drops leading zero digits but always writes the last one, so 0x0DB8 gives "db8" and
            // 0 gives "0".
            if (leading && digit == 0 && shift != 0) continue;
            leading = false;
            out.push_back(hex[digit]);
        }
        if (i != 7) out.push_back(':');
    }
    return out;
}

std::string Host::serialize() const {
    switch (kind) {
        case HostKind::ipv4:
            return serialize_ipv4(ipv4);
        case HostKind::ipv6:
            return "[" + serialize_ipv6(ipv6) + "]";
        case HostKind::domain:
        case HostKind::opaque:
            return text;
        case HostKind::empty:
            return {};
    }
    return {};
}

std::optional<Host> parse_host(std::u32string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == U'[') {
        if (input.back() != U']' || input.size() < 2) return std::nullopt;
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        Host host;
        host.kind = HostKind::ipv6;
        host.ipv6 = *address;
        return host;
    }
    if (is_opaque) return parse_opaque_host(input);
    if (input.empty()) return std::nullopt;

    // Percent-decoded bytes are read back as UTF-8 with replacement, so an
    // escaped malformed sequence becomes U+FFFD, which UTS #46 refuses.
    const std::string decoded = percent_decode(encode_utf8(input));
    const auto ascii = domain_to_ascii(encode_utf8(decode_utf8(decoded)));
    if (!ascii) return std::nullopt;

    const std::u32string ascii_points(ascii->begin(), ascii->end());
    if (ends_in_a_number(ascii_points)) {
        const auto address = parse_ipv4(ascii_points);
        if (!address) return std::nullopt;
        Host host;
        host.kind = HostKind::ipv4;
        host.ipv4 = *address;
        return host;
    }
    Host host;
    host.kind = HostKind::domain;
    host.text = std::move(*ascii);
    return host;
}

// Malformed UTF-8 is not refused at this point; it reaches the parser as U+FFFD.
std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
    return parse_host(decode_utf8(input), is_opaque);
}

bool is_loopback_host(const Host& host) {
    switch (host.kind) {
        case HostKind::domain:
            return host.text == "localhost";
        case HostKind::ipv4:
            return (host.ipv4 >> 24) == 127;
        case HostKind::ipv6:
            return host.ipv6 == Ipv6Address{0, 0, 0, 0, 0, 0, 0, 1};
        default:
            return false;
    }
}

}  // namespace orvek::url
