/*
 * Turns a domain name into its ASCII form with ICU's UTS #46 processing. Each call borrows one
 * shared ICU processor, opened on first use, retries once if the output does not fit, and then
 * screens the result. A missing processor, a processing error, an empty result or a forbidden
 * character all give nullopt.
 */
#include "ipc/url/idna.hpp"

#include <unicode/uidna.h>

#include <memory>
#include <vector>

namespace orvek::url {
namespace {

struct UidnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The processor is immutable once opened, and ICU allows concurrent use of a
// const one, so every thread shares a single instance.
const UIDNA* uts46() {
    static const std::unique_ptr<UIDNA, UidnaCloser> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        // A failed open is kept as null for the life of the process, so domain_to_ascii then
        // refuses each domain instead of trying to open again.
        return std::unique_ptr<UIDNA, UidnaCloser>(U_SUCCESS(status) ? idna : nullptr);
    }();
    return instance.get();
}

// The URL Standard runs UTS #46 with CheckHyphens and VerifyDnsLength off;
// ICU always reports those findings, so they are masked out.
constexpr std::uint32_t ignored_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Applied to the mapped output, since mapping can create these characters: a fullwidth percent
// sign becomes "%".
bool is_forbidden_domain_code_point(unsigned char c) {
    switch (c) {
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
        case '%':
        case ' ':
            return true;
        default:
            return c <= 0x1F || c == 0x7F;
    }
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    const UIDNA* idna = uts46();
    // The cap also keeps size * 2 + 64 below INT32_MAX, so the casts to int32_t cannot overflow.
    if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4))
        return std::nullopt;

    std::vector<char> buffer(domain.size() * 2 + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII_UTF8(
            idna, domain.data(), static_cast<int32_t>(domain.size()), buffer.data(),
            static_cast<int32_t>(buffer.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU returns the length it needs, so the second attempt has room for that
            // and a terminating NUL.
            buffer.resize(static_cast<std::size_t>(length) + 1);
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) return std::nullopt;
        std::string result(buffer.data(), static_cast<std::size_t>(length));
        // Empty labels are masked out above, so a name that maps to nothing, such as a lone soft
        // hyphen, has to be caught here.
        if (result.empty()) return std::nullopt;
        for (char c : result) {
            if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
        }
        return result;
    }
    return std::nullopt;
}

}  // namespace orvek::url
