#include "posix/unique_fd.hpp"

#include <unistd.h>

namespace orvek {

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd) {
        // The descriptor is gone after close() even when it reports EINTR, so
        // it is never retried.
        ::close(fd_);
    }
    fd_ = fd;
}

}  // namespace orvek
