// The runtime socket: its name, the checks of the socket file and of the
// serving process, and connecting through the held state folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "posix/runtime_socket.hpp"
#include "posix/secure_fs.hpp"
#include "posix_test_support.hpp"

namespace orvek {
namespace {

using test::Outcome;
using test::ScratchFolder;
namespace fs = std::filesystem;

// A bound (and, unless told otherwise, listening) socket at `path` with an
// owner-only socket file, like the runtime makes.
UniqueFd bind_socket(const fs::path& path, bool listening = true, int backlog = 16) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_TRUE(fd);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    EXPECT_EQ(::chmod(path.c_str(), 0600), 0);
    if (listening) {
        EXPECT_EQ(::listen(fd.get(), backlog), 0);
    }
    return fd;
}

// Takes a pending connection from `listener` without waiting for one.
UniqueFd accept_pending(int listener) {
    const int flags = ::fcntl(listener, F_GETFL);
    ::fcntl(listener, F_SETFL, flags | O_NONBLOCK);
    return UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

struct StateFolder {
    ScratchFolder scratch;
    fs::path folder = scratch.folder("runtime");
    SecureDir dir = [this] {
        auto opened = open_secure_dir(folder, false);
        EXPECT_TRUE(opened.has_value());
        return std::move(*opened);
    }();
    fs::path socket_path() const { return folder / pipe_name(dir); }
};

TEST(PipeName, IsTheUserAndTheFolderIdentityInHex) {
    StateFolder state;
    struct stat info {};
    ASSERT_EQ(::stat(state.folder.c_str(), &info), 0);
    char expected[128];
    std::snprintf(expected, sizeof expected, "orvek-v1-%u-%016llx%016llx",
                  static_cast<unsigned>(::geteuid()), static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    const std::string name = pipe_name(state.dir);
    EXPECT_EQ(name, expected);
    const std::string identity = name.substr(name.rfind('-') + 1);
    EXPECT_EQ(identity.size(), 32u);
    EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos) << identity;
    // Short enough for a socket address even through /proc/self/fd/N/.
    EXPECT_LT(name.size() + 32, sizeof(sockaddr_un::sun_path));
}

TEST(PipeName, DependsOnTheFolderNotOnThePathText) {
    StateFolder state;
    auto other_text = open_secure_dir(state.scratch.path().string() + "//./runtime/", false);
    ASSERT_TRUE(other_text.has_value());
    EXPECT_EQ(pipe_name(*other_text), pipe_name(state.dir));

    fs::rename(state.folder, state.scratch / "renamed");
    auto renamed = open_secure_dir(state.scratch / "renamed", false);
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(pipe_name(*renamed), pipe_name(state.dir));

    auto sibling = open_secure_dir(state.scratch.folder("sibling"), false);
    ASSERT_TRUE(sibling.has_value());
    EXPECT_NE(pipe_name(*sibling), pipe_name(state.dir));
}

TEST(RuntimeSocket, ConnectsThroughTheHeldFolderAfterItsPathWasRenamed) {
    StateFolder state;
    UniqueFd listener = bind_socket(state.socket_path());
    fs::rename(state.folder, state.scratch / "moved");

    auto connected = connect_runtime_socket(state.dir);
    ASSERT_TRUE(connected.has_value()) << connected.error().message();
    EXPECT_EQ(connected->server_pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_TRUE(test::descriptor_is_cloexec(connected->socket.get()));

    // It really is connected to our listener: bytes go across.
    UniqueFd accepted = accept_pending(listener.get());
    ASSERT_TRUE(accepted);
    ASSERT_EQ(::send(connected->socket.get(), "ping", 4, MSG_NOSIGNAL), 4);
    char buffer[4] = {};
    ASSERT_EQ(::recv(accepted.get(), buffer, 4, MSG_WAITALL), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
}

TEST(RuntimeSocket, ReachesTheCheckedSocketEvenIfTheNameIsSwappedAfterTheCheck) {
    StateFolder state;
    UniqueFd listener = bind_socket(state.socket_path());
    auto socket_file = open_socket_file(state.dir, pipe_name(state.dir));
    ASSERT_TRUE(socket_file.has_value());

    // An impostor takes the name between the check and the connect.
    fs::rename(state.socket_path(), state.folder / "original");
    UniqueFd impostor = bind_socket(state.socket_path());

    auto socket = connect_socket_file(socket_file->get());
    ASSERT_TRUE(socket.has_value()) << socket.error().message();
    EXPECT_TRUE(accept_pending(listener.get())) << "the connection went to the impostor";
}

TEST(RuntimeSocket, TellsABusyServerFromOtherFailures) {
    StateFolder state;
    {
        // A backlog of 0 takes one pending connection; the next one is busy.
        UniqueFd listener = bind_socket(state.socket_path(), true, 0);
        auto first = connect_runtime_socket(state.dir);
        ASSERT_TRUE(first.has_value()) << first.error().message();
        auto busy = connect_runtime_socket(state.dir);
        ASSERT_FALSE(busy.has_value());
        EXPECT_TRUE(is_socket_busy(busy.error())) << busy.error().message();
        EXPECT_EQ(busy.error().kind(), ErrorKind::Other);
    }
    // The listener is gone but its file stays: refused, not busy.
    auto refused = connect_runtime_socket(state.dir);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().is_os_error(ECONNREFUSED)) << refused.error().message();
    EXPECT_FALSE(is_socket_busy(refused.error()));

    fs::remove(state.socket_path());
    auto missing = connect_runtime_socket(state.dir);
    EXPECT_TRUE(test::has_outcome(missing, Outcome::NotFound));
    EXPECT_FALSE(is_socket_busy(missing.error()));
}

struct SocketFileCase {
    const char* name;
    void (*setup)(const StateFolder&, UniqueFd& keep);
    Outcome expected;
    bool needs_root = false;
};

void PrintTo(const SocketFileCase& c, std::ostream* out) { *out << c.name; }

const SocketFileCase kSocketFileCases[] = {
    {"owner-only socket",
     [](const StateFolder& s, UniqueFd& keep) { keep = bind_socket(s.socket_path()); },
     Outcome::Ok},
    {"socket open to others",
     [](const StateFolder& s, UniqueFd& keep) {
         keep = bind_socket(s.socket_path());
         ::chmod(s.socket_path().c_str(), 0666);
     },
     Outcome::Unsafe},
    {"socket of another user",
     [](const StateFolder& s, UniqueFd& keep) {
         keep = bind_socket(s.socket_path());
         EXPECT_EQ(::chown(s.socket_path().c_str(), test::kForeignUid, test::kForeignGid), 0);
     },
     Outcome::UnexpectedOwner, true},
    {"regular file in its place",
     [](const StateFolder& s, UniqueFd&) { s.scratch.file("runtime/" + pipe_name(s.dir)); },
     Outcome::Unsafe},
    {"FIFO in its place",
     [](const StateFolder& s, UniqueFd&) { ::mkfifo(s.socket_path().c_str(), 0600); },
     Outcome::Unsafe},
    {"link to an owner-only socket",
     [](const StateFolder& s, UniqueFd& keep) {
         keep = bind_socket(s.folder / "real");
         fs::create_symlink("real", s.socket_path());
     },
     Outcome::Unsafe},
    {"no socket", [](const StateFolder&, UniqueFd&) {}, Outcome::NotFound},
};

class SocketFile : public ::testing::TestWithParam<SocketFileCase> {};

TEST_P(SocketFile, IsCheckedBeforeConnecting) {
    const SocketFileCase& c = GetParam();
    if (c.needs_root && !test::running_as_root()) GTEST_SKIP() << "needs root to chown";
    StateFolder state;
    UniqueFd listener;
    c.setup(state, listener);
    EXPECT_TRUE(test::has_outcome(connect_runtime_socket(state.dir), c.expected)) << c.name;
    if (listener && c.expected != Outcome::Ok) {
        // Refused before connecting: nothing reached the listener.
        EXPECT_FALSE(accept_pending(listener.get())) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketFile, ::testing::ValuesIn(kSocketFileCases),
                         [](const ::testing::TestParamInfo<SocketFileCase>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(PipeServer, MustRunAsTheSameUser) {
    StateFolder state;
    UniqueFd listener = bind_socket(state.socket_path());
    auto socket_file = open_socket_file(state.dir, pipe_name(state.dir));
    ASSERT_TRUE(socket_file.has_value());
    auto socket = connect_socket_file(socket_file->get());
    ASSERT_TRUE(socket.has_value());
    EXPECT_TRUE(test::has_outcome(verify_pipe_server(socket->get(), user_sid_of(test::other_uid())),
                                  Outcome::Unsafe));
    auto pid = verify_pipe_server(socket->get(), current_user_sid());
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(*pid, static_cast<std::uint32_t>(::getpid()));

    auto not_a_socket = verify_pipe_server(socket_file->get(), current_user_sid());
    ASSERT_FALSE(not_a_socket.has_value());
    EXPECT_NE(not_a_socket.error().kind(), ErrorKind::PermissionDenied);
}

// A process that calls listen() on our bound socket becomes its server in
// the peer credentials. `as_uid` switches the child's user first (root only).
pid_t listen_in_child(int bound, int hold_read_end, int hold_write_end, uid_t as_uid,
                      bool exit_at_once) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (hold_write_end >= 0) ::close(hold_write_end);
        if (as_uid != ::geteuid() && ::setresuid(as_uid, as_uid, as_uid) != 0) ::_exit(2);
        if (::listen(bound, 16) != 0) ::_exit(3);
        if (!exit_at_once) {
            char byte;
            while (::read(hold_read_end, &byte, 1) > 0) {
            }
        }
        ::_exit(0);
    }
    return child;
}

TEST(PipeServer, IsRefusedOnceItHasExited) {
    StateFolder state;
    UniqueFd bound = bind_socket(state.socket_path(), false);
    const pid_t child = listen_in_child(bound.get(), -1, -1, ::geteuid(), true);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The listening socket lives on in this process, its server is gone.
    EXPECT_TRUE(test::has_outcome(connect_runtime_socket(state.dir), Outcome::Unsafe));
}

TEST(PipeServer, IsRefusedWhenItRunsAsAnotherUser) {
    if (!test::running_as_root()) GTEST_SKIP() << "needs root to start a process as another user";
    StateFolder state;
    UniqueFd bound = bind_socket(state.socket_path(), false);
    int hold[2];
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    UniqueFd hold_read(hold[0]);
    UniqueFd hold_write(hold[1]);
    const pid_t child =
        listen_in_child(bound.get(), hold_read.get(), hold_write.get(), test::kForeignUid, false);
    ASSERT_GT(child, 0);
    // Wait until the child listens: a connect before that is refused.
    LocalResult<RuntimeSocket> connected = local_failure(LocalError::from_errno(ECONNREFUSED));
    for (int i = 0; i < 20000; ++i) {
        connected = connect_runtime_socket(state.dir);
        if (connected || !connected.error().is_os_error(ECONNREFUSED)) break;
        ::usleep(1000);
    }
    EXPECT_TRUE(test::has_outcome(connected, Outcome::Unsafe));
    hold_write.reset();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace orvek
