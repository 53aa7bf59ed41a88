#pragma once

// Which file systems keep the owner and mode bits that the security layer
// relies on. Some mount types invent them (vfat, exfat, ntfs3, iso9660) or
// let another machine or process decide them (fuse, nfs, smb, 9p).

#include "posix/local_error.hpp"

namespace orvek {

// True unless `file_system_type` (statfs f_type) is one of the mount types
// whose ownership this layer cannot trust.
bool enforces_ownership(unsigned long file_system_type) noexcept;

// fstatfs of `fd` and the check above: "unsafe local IPC state or peer" for
// a file system that does not enforce ownership, the errno when fstatfs fails.
LocalResult<void> verify_file_system(int fd);

}  // namespace orvek
