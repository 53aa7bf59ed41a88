// The library's error values: fixed texts with their kinds, OS errors with
// theirs.

#include <gtest/gtest.h>

#include <cerrno>

#include "posix/local_error.hpp"

namespace orvek {
namespace {

TEST(LocalErrorValues, FixedTextsCarryTheirKinds) {
    struct Case {
        LocalErrorText text;
        const char* message;
        ErrorKind kind;
    };
    const Case cases[] = {
        {LocalErrorText::UnsafeState, "unsafe local IPC state or peer",
         ErrorKind::PermissionDenied},
        {LocalErrorText::UnexpectedOwner, "unexpected local file or pipe owner",
         ErrorKind::PermissionDenied},
        {LocalErrorText::FileTooLarge, "file exceeds size limit", ErrorKind::InvalidData},
        {LocalErrorText::InvalidGeneration, "invalid session generation", ErrorKind::InvalidData},
        {LocalErrorText::InvalidHumanSession, "invalid or expired Human session",
         ErrorKind::InvalidData},
        {LocalErrorText::GenerationExhausted, "session generation exhausted", ErrorKind::Other},
        {LocalErrorText::TooManyTemporaryFiles, "too many temporary files exist",
         ErrorKind::AlreadyExists},
    };
    for (const Case& c : cases) {
        const LocalError error = LocalError::fixed(c.text);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.kind(), c.kind) << c.message;
        EXPECT_TRUE(error.is(c.text));
        EXPECT_FALSE(error.os_error().has_value());
    }
    EXPECT_EQ(
        LocalError::fixed(LocalErrorText::TooManyTemporaryFiles, "/home/u/quendral").message(),
        "too many temporary files exist: /home/u/quendral");
}

TEST(LocalErrorValues, OsErrorsKeepTheirNumberAndKind) {
    struct Case {
        int error_number;
        ErrorKind kind;
    };
    const Case cases[] = {
        {ENOENT, ErrorKind::NotFound},
        {EACCES, ErrorKind::PermissionDenied},
        {EPERM, ErrorKind::PermissionDenied},
        {EEXIST, ErrorKind::AlreadyExists},
        {EAGAIN, ErrorKind::Other},
        {ECONNREFUSED, ErrorKind::Other},
        {EIO, ErrorKind::Other},
    };
    for (const Case& c : cases) {
        const LocalError error = LocalError::from_errno(c.error_number);
        EXPECT_EQ(error.kind(), c.kind) << c.error_number;
        EXPECT_EQ(error.os_error(), c.error_number);
        EXPECT_FALSE(error.text().has_value());
        EXPECT_NE(error.message().find("os error " + std::to_string(c.error_number)),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace orvek
