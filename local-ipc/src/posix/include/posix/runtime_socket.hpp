#pragma once

// The per-user Unix socket of the local runtime inside the runtime state
// folder, and the checks made before and after connecting to it.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "posix/local_error.hpp"
#include "posix/secure_fs.hpp"
#include "posix/unique_fd.hpp"

namespace orvek {

// The socket's name for a runtime state folder:
// "orvek-v1-{uid}-{st_dev:016x}{st_ino:016x}". It depends on the user and on
// the folder's identity, not on the path text that reached it.
std::string pipe_name(const SecureDir& state_dir);

// Opens the socket file `name` in `dir` as a path-only descriptor (no link
// followed) and checks it with `verify_owner_and_dacl` in Pipe mode: a
// socket, owned by the folder's user, no group or other mode bits. A missing
// file is ENOENT (kind not found).
LocalResult<UniqueFd> open_socket_file(const SecureDir& dir, std::string_view name);

// Connects a new stream socket (O_CLOEXEC, O_NONBLOCK) to the socket file
// held by `socket_file` (from `open_socket_file`), reaching exactly the
// inode that was checked. A full backlog gives EAGAIN (see `is_socket_busy`);
// ECONNREFUSED (nobody listening) and every other error are not busy.
LocalResult<UniqueFd> connect_socket_file(int socket_file);

// True when a connect failed only because the server's backlog is full; the
// caller may retry a little later.
bool is_socket_busy(const LocalError& error) noexcept;

// Checks the process at the other end of a connected socket (SO_PEERCRED):
// its uid must be `user`'s and its pid must be > 0 and still running; else
// "unsafe local IPC state or peer". Gives the server's process id.
LocalResult<std::uint32_t> verify_pipe_server(int socket, const UserSid& user);

// A connected, checked socket to the local runtime.
struct RuntimeSocket {
    UniqueFd socket;               // connected stream socket, O_CLOEXEC | O_NONBLOCK
    std::uint32_t server_pid = 0;  // the runtime's process id, from SO_PEERCRED
};

// One connection attempt: `pipe_name`, `open_socket_file`,
// `connect_socket_file`, `verify_pipe_server`. A busy server is reported as
// EAGAIN so the caller can wait and try again.
LocalResult<RuntimeSocket> connect_runtime_socket(const SecureDir& state_dir);

}  // namespace orvek
