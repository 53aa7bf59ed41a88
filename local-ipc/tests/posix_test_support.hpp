#pragma once

// Helpers shared by the platform security layer's tests: a private scratch
// folder, umask control, and checks of the layer's error values.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "posix/local_error.hpp"

namespace orvek::test {

// Stands in for "another user": mode bits don't stop root, ownership does.
inline constexpr uid_t kForeignUid = 65534;
inline constexpr gid_t kForeignGid = 65534;

inline bool running_as_root() { return ::geteuid() == 0; }

// A uid that is not ours, for checks that need no chown.
inline uid_t other_uid() { return ::geteuid() == kForeignUid ? kForeignUid - 1 : kForeignUid; }

// A fresh owner-only folder under the system temp folder, removed with
// everything in it at the end of the test.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::filesystem::path base =
            std::filesystem::canonical(std::filesystem::temp_directory_path());
        std::string pattern = (base / "orvek-posix-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        path_ = pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Makes a folder (and its parents) with an exact mode.
    std::filesystem::path folder(const std::string& relative, mode_t mode = 0700) const {
        std::filesystem::path folder = path_ / relative;
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), mode);
        return folder;
    }

    // Makes a regular file with an exact mode and some content.
    std::filesystem::path file(const std::string& relative, mode_t mode = 0600) const {
        std::filesystem::path file = path_ / relative;
        FILE* out = std::fopen(file.c_str(), "w");
        if (out != nullptr) {
            std::fputs("content", out);
            std::fclose(out);
        }
        ::chmod(file.c_str(), mode);
        return file;
    }

  private:
    std::filesystem::path path_;
};

// Sets the process umask for one scope.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t previous_;
};

inline mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return static_cast<mode_t>(-1);
    return info.st_mode & 07777;
}

inline bool descriptor_is_cloexec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

// The expected outcome of a layer call, for tables of cases.
enum class Outcome { Ok, Unsafe, UnexpectedOwner, NotFound, AlreadyExists };

inline const char* outcome_name(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ok:
            return "success";
        case Outcome::Unsafe:
            return "\"unsafe local IPC state or peer\"";
        case Outcome::UnexpectedOwner:
            return "\"unexpected local file or pipe owner\"";
        case Outcome::NotFound:
            return "not found";
        case Outcome::AlreadyExists:
            return "already exists";
    }
    return "?";
}

// Checks the error side of a result against an expected outcome: the two
// refusals must be the layer's own texts of kind permission denied, never
// an access error of the OS.
template <typename Result>
::testing::AssertionResult has_outcome(const Result& result, Outcome expected) {
    if (result.has_value()) {
        if (expected == Outcome::Ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "succeeded, expected " << outcome_name(expected);
    }
    const LocalError& error = result.error();
    bool matches = false;
    switch (expected) {
        case Outcome::Ok:
            break;
        case Outcome::Unsafe:
            matches = error.is(LocalErrorText::UnsafeState) &&
                      error.kind() == ErrorKind::PermissionDenied;
            break;
        case Outcome::UnexpectedOwner:
            matches = error.is(LocalErrorText::UnexpectedOwner) &&
                      error.kind() == ErrorKind::PermissionDenied;
            break;
        case Outcome::NotFound:
            matches = error.kind() == ErrorKind::NotFound;
            break;
        case Outcome::AlreadyExists:
            matches = error.kind() == ErrorKind::AlreadyExists;
            break;
    }
    if (matches) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "failed with \"" << error.message() << "\", expected " << outcome_name(expected);
}

}  // namespace orvek::test
