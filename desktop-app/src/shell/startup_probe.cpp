#include "shell/startup_probe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

namespace orvek {

void note_desktop_call() {
    static std::atomic<bool> noted{false};
    if (noted.exchange(true)) return;
    const char* path = std::getenv("ORVEK_STARTUP_PROBE");
    if (path == nullptr || path[0] != '/') return;
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    std::string line = std::to_string(now) + "\n";
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

}  // namespace orvek
