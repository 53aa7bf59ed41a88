// The store's lock file: exclusive across threads and processes, never
// inherited by programs we start, and always the file the name leads to.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "posix/secure_fs.hpp"
#include "posix_test_support.hpp"

extern char** environ;

namespace orvek {
namespace {

using test::Outcome;
using test::ScratchFolder;
namespace fs = std::filesystem;

ino_t inode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// True once the kernel lists a process waiting for an flock on `inode`
// (/proc/locks marks waiters with "->").
bool someone_waits_for_lock_on(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string inode_suffix = ":" + std::to_string(inode) + " ";
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
            line.find(inode_suffix) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Waits (bounded) until another thread is blocked on the lock; no timing is
// asserted, the bound only keeps a broken build from hanging.
void wait_for_waiter(ino_t inode) {
    for (int i = 0; i < 20000 && !someone_waits_for_lock_on(inode); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(someone_waits_for_lock_on(inode)) << "the second thread never waited for the lock";
}

// Whether a fresh open of `path` could take the lock right now.
bool lock_is_free(const fs::path& path) {
    UniqueFd probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!probe) return false;
    return ::flock(probe.get(), LOCK_EX | LOCK_NB) == 0;
}

TEST(LockFile, IsCreatedOwnerOnlyAndReopenedWhenItExists) {
    test::ScopedUmask umask(0);
    ScratchFolder scratch;
    auto dir = open_secure_dir(scratch / "config", true);
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    {
        auto lock = open_locked_file(*dir, "session-x.lock");
        ASSERT_TRUE(lock.has_value()) << lock.error().message();
        EXPECT_EQ(test::mode_of(scratch / "config" / "session-x.lock"), 0600u);
        EXPECT_TRUE(test::descriptor_is_cloexec(lock->get()));
        EXPECT_FALSE(lock_is_free(scratch / "config" / "session-x.lock"));
    }
    EXPECT_TRUE(lock_is_free(scratch / "config" / "session-x.lock"));
    const ino_t first = inode_of(scratch / "config" / "session-x.lock");
    auto again = open_locked_file(*dir, "session-x.lock");
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(inode_of(scratch / "config" / "session-x.lock"), first);
}

TEST(LockFile, RefusesALockFileThatIsNotOurs) {
    ScratchFolder scratch;
    auto dir = open_secure_dir(scratch.folder("config"), false);
    ASSERT_TRUE(dir.has_value());
    scratch.file("config/open.lock", 0666);
    EXPECT_TRUE(test::has_outcome(open_locked_file(*dir, "open.lock"), Outcome::Unsafe));
    fs::create_symlink(scratch / "elsewhere", scratch / "config" / "link.lock");
    EXPECT_TRUE(test::has_outcome(open_locked_file(*dir, "link.lock"), Outcome::Unsafe));
    EXPECT_FALSE(fs::exists(scratch / "elsewhere"));

    if (!test::running_as_root()) return;
    auto foreign = scratch.file("config/foreign.lock");
    ASSERT_EQ(::chown(foreign.c_str(), test::kForeignUid, test::kForeignGid), 0);
    EXPECT_TRUE(
        test::has_outcome(open_locked_file(*dir, "foreign.lock"), Outcome::UnexpectedOwner));
}

TEST(LockFile, SerialisesTwoThreadsOfOneProcess) {
    ScratchFolder scratch;
    auto dir = open_secure_dir(scratch.folder("config"), false);
    ASSERT_TRUE(dir.has_value());
    const fs::path lock_path = scratch / "config" / "store.lock";

    auto first = open_locked_file(*dir, "store.lock");
    ASSERT_TRUE(first.has_value()) << first.error().message();

    std::atomic<bool> first_released{false};
    std::atomic<bool> second_got_lock{false};
    std::atomic<bool> second_saw_release{false};
    std::thread second([&] {
        auto lock = open_locked_file(*dir, "store.lock");
        second_saw_release = first_released.load();
        second_got_lock = lock.has_value();
    });

    wait_for_waiter(inode_of(lock_path));
    EXPECT_FALSE(second_got_lock.load());
    first_released = true;
    first->reset();
    second.join();
    EXPECT_TRUE(second_got_lock.load());
    EXPECT_TRUE(second_saw_release.load()) << "the second thread got the lock while it was held";
}

TEST(LockFile, IsNotKeptByAChildStartedWhileItIsHeld) {
    ScratchFolder scratch;
    auto dir = open_secure_dir(scratch.folder("config"), false);
    ASSERT_TRUE(dir.has_value());
    const fs::path lock_path = scratch / "config" / "store.lock";
    auto lock = open_locked_file(*dir, "store.lock");
    ASSERT_TRUE(lock.has_value());

    // The child is `cat` reading a pipe we hold, so it lives until we let it
    // go; posix_spawn returns only after the child has exec'd.
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    UniqueFd read_end(pipe_fds[0]);
    UniqueFd write_end(pipe_fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, read_end.get(), STDIN_FILENO);
    pid_t child = 0;
    char cat_name[] = "cat";
    char* argv[] = {cat_name, nullptr};
    ASSERT_EQ(::posix_spawnp(&child, "cat", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    read_end.reset();

    // While the child runs: our lock goes away with our descriptor.
    EXPECT_FALSE(lock_is_free(lock_path));
    lock->reset();
    EXPECT_TRUE(lock_is_free(lock_path)) << "the child kept the lock";

    write_end.reset();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
}

TEST(LockFile, StartsOverWhenTheNameWasReplacedWhileWaiting) {
    ScratchFolder scratch;
    auto dir = open_secure_dir(scratch.folder("config"), false);
    ASSERT_TRUE(dir.has_value());
    const fs::path lock_path = scratch / "config" / "store.lock";

    auto first = open_locked_file(*dir, "store.lock");
    ASSERT_TRUE(first.has_value());
    const ino_t old_inode = inode_of(lock_path);

    ino_t second_inode = 0;
    std::thread second([&] {
        auto lock = open_locked_file(*dir, "store.lock");
        ASSERT_TRUE(lock.has_value()) << lock.error().message();
        struct stat info {};
        ::fstat(lock->get(), &info);
        second_inode = info.st_ino;
    });
    wait_for_waiter(old_inode);

    // Another file takes the name while the second thread waits on the old one.
    scratch.file("config/replacement");
    const ino_t new_inode = inode_of(scratch / "config" / "replacement");
    fs::rename(scratch / "config" / "replacement", lock_path);
    first->reset();
    second.join();
    EXPECT_EQ(second_inode, new_inode);
    EXPECT_NE(second_inode, old_inode);
}

}  // namespace
}  // namespace orvek
