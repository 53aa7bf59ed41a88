#pragma once

// Errors of the local runtime link library: a kind plus either the OS error
// number that caused it or one of the library's own fixed texts.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvek {

enum class ErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    InvalidData,
    Other,
};

// The library's own refusals. Each text has a fixed kind (see `kind_of`).
enum class LocalErrorText : std::uint8_t {
    UnsafeState,            // "unsafe local IPC state or peer" (permission denied)
    UnexpectedOwner,        // "unexpected local file or pipe owner" (permission denied)
    FileTooLarge,           // "file exceeds size limit" (invalid data)
    InvalidGeneration,      // "invalid session generation" (invalid data)
    InvalidHumanSession,    // "invalid or expired Human session" (invalid data)
    GenerationExhausted,    // "session generation exhausted" (other)
    TooManyTemporaryFiles,  // "too many temporary files exist" (already exists)
};

std::string_view text_of(LocalErrorText text) noexcept;
ErrorKind kind_of(LocalErrorText text) noexcept;
// The kind an OS error number falls into: ENOENT is not found, EACCES and
// EPERM permission denied, EEXIST already exists, everything else other.
ErrorKind kind_of_errno(int error_number) noexcept;

class LocalError {
  public:
    // From an OS error number (errno).
    static LocalError from_errno(int error_number) noexcept;
    // From the current value of errno; call right after the failing call.
    static LocalError last_os_error() noexcept;
    // One of the fixed texts; `detail` (optional) names what it is about,
    // such as the folder in which no temporary name was free.
    static LocalError fixed(LocalErrorText text, std::string detail = {});
    // Shorthands for the two refusals of the security layer.
    static LocalError unsafe() { return fixed(LocalErrorText::UnsafeState); }
    static LocalError unexpected_owner() { return fixed(LocalErrorText::UnexpectedOwner); }
    // Invalid data described by a reader's own message (such as why a stored
    // session record could not be read); the message is the whole text.
    static LocalError invalid_data(std::string message) {
        return LocalError(ErrorKind::InvalidData, std::nullopt, std::nullopt, std::move(message));
    }

    ErrorKind kind() const noexcept { return kind_; }
    // The OS error number, when the error came from the OS.
    std::optional<int> os_error() const noexcept { return os_error_; }
    // The fixed text, when the error is one of the library's own.
    std::optional<LocalErrorText> text() const noexcept { return text_; }
    bool is(LocalErrorText text) const noexcept { return text_ == text; }
    bool is_os_error(int error_number) const noexcept { return os_error_ == error_number; }
    const std::string& detail() const noexcept { return detail_; }

    // The fixed text, or the OS description of the error number; followed by
    // ": detail" when a detail is present.
    std::string message() const;

    friend bool operator==(const LocalError&, const LocalError&) = default;

  private:
    LocalError(ErrorKind kind, std::optional<int> os_error, std::optional<LocalErrorText> text,
               std::string detail) noexcept
        : kind_(kind), os_error_(os_error), text_(text), detail_(std::move(detail)) {}

    ErrorKind kind_;
    std::optional<int> os_error_;
    std::optional<LocalErrorText> text_;
    std::string detail_;
};

template <typename T>
using LocalResult = std::expected<T, LocalError>;

// Shorthand for returning a failure: `return local_failure(LocalError::unsafe());`
inline std::unexpected<LocalError> local_failure(LocalError error) {
    return std::unexpected<LocalError>(std::move(error));
}

}  // namespace orvek
