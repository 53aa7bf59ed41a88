/*
 * Turns failures of local file and socket work into one error value, built from an errno number or
 * from a fixed text, and renders it as a message. Both sources are mapped to a coarse kind when
 * the error is built, so callers can branch on the kind without reading the text.
 */
#include "posix/local_error.hpp"

#include <cerrno>
#include <cstring>

namespace orvek {

std::string_view text_of(LocalErrorText text) noexcept {
    switch (text) {
        case LocalErrorText::UnsafeState:
            return "unsafe local IPC state or peer";
        case LocalErrorText::UnexpectedOwner:
            return "unexpected local file or pipe owner";
        case LocalErrorText::FileTooLarge:
            return "file exceeds size limit";
        case LocalErrorText::InvalidGeneration:
            return "invalid session generation";
        case LocalErrorText::InvalidHumanSession:
            return "invalid or expired Human session";
        case LocalErrorText::GenerationExhausted:
            return "session generation exhausted";
        case LocalErrorText::TooManyTemporaryFiles:
            return "too many temporary files exist";
    }
    // Reached only for a value outside the enumerators; with no default label, the compiler can
    // warn when a new one lacks a case.
    return "unsafe local IPC state or peer";
}

ErrorKind kind_of(LocalErrorText text) noexcept {
    switch (text) {
        case LocalErrorText::UnsafeState:
        case LocalErrorText::UnexpectedOwner:
            return ErrorKind::PermissionDenied;
        case LocalErrorText::FileTooLarge:
        case LocalErrorText::InvalidGeneration:
        case LocalErrorText::InvalidHumanSession:
            return ErrorKind::InvalidData;
        case LocalErrorText::GenerationExhausted:
            return ErrorKind::Other;
        case LocalErrorText::TooManyTemporaryFiles:
            return ErrorKind::AlreadyExists;
    }
    return ErrorKind::Other;
}

// Numbers without a case, such as ENOTDIR, become Other; from_errno keeps the number itself beside
// the kind.
ErrorKind kind_of_errno(int error_number) noexcept {
    switch (error_number) {
        case ENOENT:
            return ErrorKind::NotFound;
        case EACCES:
        case EPERM:
            return ErrorKind::PermissionDenied;
        case EEXIST:
            return ErrorKind::AlreadyExists;
        default:
            return ErrorKind::Other;
    }
}

LocalError LocalError::from_errno(int error_number) noexcept {
    return LocalError(kind_of_errno(error_number), error_number, std::nullopt, {});
}

// Must run before any other call that may change errno.
LocalError LocalError::last_os_error() noexcept { return from_errno(errno); }

LocalError LocalError::fixed(LocalErrorText text, std::string detail) {
    return LocalError(kind_of(text), std::nullopt, text, std::move(detail));
}

// A fixed text wins over the OS number, and the detail comes last. ENOENT without detail gives "No
// such file or directory (os error 2)" in the C locale; with neither source the detail stands
// alone, without a leading ": ".
std::string LocalError::message() const {
    std::string out;
    if (text_) {
        out = text_of(*text_);
    } else if (os_error_) {
        char buffer[256];
        // The GNU strerror_r gives a pointer that may or may not be `buffer`.
        out = ::strerror_r(*os_error_, buffer, sizeof buffer);
        out += " (os error " + std::to_string(*os_error_) + ")";
    }
    if (!detail_.empty()) {
        if (!out.empty()) out += ": ";
        out += detail_;
    }
    return out;
}

}  // namespace orvek
