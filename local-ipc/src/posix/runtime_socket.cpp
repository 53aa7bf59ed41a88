#include "posix/runtime_socket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace orvek {
namespace {

// True when /proc still lists `pid` as a live process (not a zombie).
bool process_is_running(pid_t pid) {
    char file_name[32];
    std::snprintf(file_name, sizeof file_name, "/proc/%d/stat", static_cast<int>(pid));
    UniqueFd stat_file(::open(file_name, O_RDONLY | O_CLOEXEC));
    if (!stat_file) return false;
    // "pid (comm) S ...": the command is at most 64 bytes, so the state lies
    // well within the first read. The command may hold blanks and
    // parentheses, and no field after it holds a ")", so the state is the
    // first field after the last ") " read.
    char line[512];
    ssize_t got = 0;
    do {
        got = ::read(stat_file.get(), line, sizeof line);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    const std::string_view text(line, static_cast<std::size_t>(got));
    const std::size_t close = text.rfind(") ");
    if (close == std::string_view::npos || close + 2 >= text.size()) return false;
    const char state = text[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

}  // namespace

std::string pipe_name(const SecureDir& state_dir) {
    char identity[33];
    std::snprintf(identity, sizeof identity, "%016llx%016llx",
                  static_cast<unsigned long long>(state_dir.device()),
                  static_cast<unsigned long long>(state_dir.inode()));
    return "orvek-v1-" + state_dir.user().sid_string + "-" + identity;
}

LocalResult<UniqueFd> open_socket_file(const SecureDir& dir, std::string_view name) {
    if (!is_plain_name(name)) return local_failure(LocalError::unsafe());
    const std::string file_name(name);
    // A path-only descriptor: nothing is opened for I/O and a link is held as
    // itself, so the checks below see exactly what we will connect to.
    UniqueFd file(::openat(dir.fd(), file_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return local_failure(LocalError::last_os_error());
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return local_failure(LocalError::last_os_error());
    if (!S_ISSOCK(info.st_mode)) return local_failure(LocalError::unsafe());
    auto verified = verify_owner_and_dacl(dir.user(), info, VerifyMode::Pipe);
    if (!verified) return local_failure(verified.error());
    return file;
}

LocalResult<UniqueFd> connect_socket_file(int socket_file) {
    // Connecting through the held descriptor reaches the checked inode even
    // if the name in the folder was replaced after the check.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int length =
        std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d", socket_file);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof address.sun_path) {
        return local_failure(LocalError::unsafe());
    }
    // Non-blocking, so a full backlog answers EAGAIN at once instead of
    // putting the thread to sleep until the server accepts.
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return local_failure(LocalError::last_os_error());
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return local_failure(LocalError::last_os_error());
    }
    return socket;
}

bool is_socket_busy(const LocalError& error) noexcept {
    return error.is_os_error(EAGAIN) || error.is_os_error(EWOULDBLOCK);
}

LocalResult<std::uint32_t> verify_pipe_server(int socket, const UserSid& user) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return local_failure(LocalError::last_os_error());
    }
    if (length != sizeof credentials || credentials.pid <= 0) {
        return local_failure(LocalError::unsafe());
    }
    if (credentials.uid != user.uid || !process_is_running(credentials.pid)) {
        return local_failure(LocalError::unsafe());
    }
    return static_cast<std::uint32_t>(credentials.pid);
}

LocalResult<RuntimeSocket> connect_runtime_socket(const SecureDir& state_dir) {
    auto socket_file = open_socket_file(state_dir, pipe_name(state_dir));
    if (!socket_file) return local_failure(socket_file.error());
    auto socket = connect_socket_file(socket_file->get());
    if (!socket) return local_failure(socket.error());
    auto server_pid = verify_pipe_server(socket->get(), state_dir.user());
    if (!server_pid) return local_failure(server_pid.error());
    return RuntimeSocket{std::move(*socket), *server_pid};
}

}  // namespace orvek
