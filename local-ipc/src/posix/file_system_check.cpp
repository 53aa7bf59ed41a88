#include "posix/file_system_check.hpp"

#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace orvek {
namespace {

// statfs magic numbers (as in <linux/magic.h>, listed here so older kernel
// headers that lack some of them still build).
constexpr std::array<unsigned long, 12> kUntrustedFileSystems = {
    0x4d44UL,      // msdos / vfat
    0x2011BAB0UL,  // exfat
    0x7366746eUL,  // ntfs3
    0x5346544eUL,  // ntfs (legacy driver)
    0x65735546UL,  // fuse, fuseblk
    0x6969UL,      // nfs
    0x517BUL,      // smb
    0xFF534D42UL,  // cifs
    0xFE534D42UL,  // smb2
    0x01021997UL,  // 9p
    0x9660UL,      // iso9660
    0x15013346UL,  // udf (optical media)
};

}  // namespace

bool enforces_ownership(unsigned long file_system_type) noexcept {
    // f_type is a signed word; compare the low 32 bits the magics occupy.
    const unsigned long type = file_system_type & 0xFFFFFFFFUL;
    return std::find(kUntrustedFileSystems.begin(), kUntrustedFileSystems.end(), type) ==
           kUntrustedFileSystems.end();
}

LocalResult<void> verify_file_system(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return local_failure(LocalError::last_os_error());
    if (!enforces_ownership(static_cast<unsigned long>(info.f_type))) {
        return local_failure(LocalError::unsafe());
    }
    return {};
}

}  // namespace orvek
