// Files inside a secure folder: which are opened, created or refused.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "posix/secure_fs.hpp"
#include "posix_test_support.hpp"

namespace orvek {
namespace {

using test::Outcome;
using test::ScratchFolder;
namespace fs = std::filesystem;

// Leaves a Unix socket file at `path` (the socket itself is closed).
void make_socket_file(const fs::path& path) {
    // The assertion after this needs a function returning void and leaves just this helper, not
    // the test that called it. Closing the descriptor doesn't remove the file that bind made, and
    // the later chmod to 0600 leaves the file type as the reason for refusal.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and the last byte is left out of the copy, so the path stays
    // terminated. It has to fit in sun_path, or the socket would get a shortened name.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ::chmod(path.c_str(), 0600);
}

// One row of the table for existing files. The setup returns just the file name, because the test
// joins it to "state" for one call and passes it alone for the other.
struct FileCase {
    const char* name;
    // Prepares "state/<file>" in the scratch folder; gives the file name.
    std::function<std::string(const ScratchFolder&)> setup;
    Outcome expected;
    // Set for the row that gives its file to another user, which an ordinary user can't do.
    bool needs_root = false;
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// Several setups return filename(), a path, which converts to the std::string that the field's
// type asks for. Apart from the name rows, the file is called "session", so its kind, links, mode
// or owner decides the outcome.
const FileCase kExistingFileCases[] = {
    {"owner-only file", [](const ScratchFolder& s) { return s.file("state/session").filename(); },
     Outcome::Ok},
    {"missing file", [](const ScratchFolder&) { return std::string("session"); },
     Outcome::NotFound},
    {"link to an owner-only file",
     [](const ScratchFolder& s) {
         // The linked file is acceptable and lies in the same folder, so the refusal can only come
         // from "session" being a link.
         s.file("state/real");
         fs::create_symlink("real", s / "state" / "session");
         return std::string("session");
     },
     Outcome::Unsafe},
    {"FIFO",
     [](const ScratchFolder& s) {
         // A plain open for reading would wait here for a writer that doesn't come, so the open
         // must not block before the file type is known.
         EXPECT_EQ(::mkfifo((s / "state" / "session").c_str(), 0600), 0);
         return std::string("session");
     },
     Outcome::Unsafe},
    {"socket file",
     [](const ScratchFolder& s) {
         // On Linux, open fails on a socket file, so there is no descriptor to examine. The
         // outcome must still be Unsafe and not a bare system error.
         make_socket_file(s / "state" / "session");
         return std::string("session");
     },
     Outcome::Unsafe},
    {"folder", [](const ScratchFolder& s) { return s.folder("state/session").filename(); },
     Outcome::Unsafe},
    {"second hard link",
     [](const ScratchFolder& s) {
         s.file("state/session");
         // Both names now lead to one inode with a link count of 2. Its mode and owner are fine,
         // so the count alone gives the extra name away.
         fs::create_hard_link(s / "state" / "session", s / "state" / "other");
         return std::string("session");
     },
     Outcome::Unsafe},
    {"group-readable file (0640)",
     [](const ScratchFolder& s) { return s.file("state/session", 0640).filename(); },
     Outcome::Unsafe},
    {"file owned by another user",
     [](const ScratchFolder& s) {
         auto file = s.file("state/session");
         EXPECT_EQ(::chown(file.c_str(), test::kForeignUid, test::kForeignGid), 0);
         return file.filename().string();
     },
     Outcome::UnexpectedOwner, true},
    {"name ending in a dot",
     [](const ScratchFolder& s) { return s.file("state/session.").filename(); }, Outcome::Unsafe},
    {"name with a colon",
     [](const ScratchFolder& s) { return s.file("state/session:x").filename(); }, Outcome::Unsafe},
};

class ExistingFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ExistingFile, OpensOrRefuses) {
    const FileCase& c = GetParam();
    if (c.needs_root && !test::running_as_root()) GTEST_SKIP() << "needs root to chown";
    ScratchFolder scratch;
    // Made before the setup runs, because setups such as the FIFO and the link put entries
    // straight into "state". It is owner-only, so the folder gives no reason for refusal.
    scratch.folder("state");
    const std::string name = c.setup(scratch);

    // Through a full path and through an open folder, with the same outcome.
    auto by_path = open_existing_file(scratch / "state" / name);
    EXPECT_TRUE(test::has_outcome(by_path, c.expected)) << c.name << " (path)";
    auto dir = open_secure_dir(scratch / "state", false);
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    // The overload that takes an open folder must agree with the one that takes a path, so a rule
    // added to one of them alone fails here.
    auto in_dir = open_existing_file(*dir, name);
    EXPECT_TRUE(test::has_outcome(in_dir, c.expected)) << c.name << " (folder)";
    if (by_path) {
        EXPECT_TRUE(test::descriptor_is_cloexec(by_path->get()));
        // O_RDONLY is 0 on Linux, so equality means that neither write access nor O_NONBLOCK is
        // set. A non-blocking open used to get past a FIFO has to be undone before the descriptor
        // is returned.
        EXPECT_EQ(::fcntl(by_path->get(), F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDONLY);
    }
}

// Names are reduced to letters, digits and underscores, as GoogleTest requires: "group-readable
// file (0640)" becomes "group_readable_file__0640_".
INSTANTIATE_TEST_SUITE_P(Cases, ExistingFile, ::testing::ValuesIn(kExistingFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(ExistingFilePath, RefusesPathsWithoutAParentOrAnUnsafeParent) {
    ScratchFolder scratch;
    scratch.folder("open", 0755);
    // The file itself is owner-only, so its parent with mode 0755 is what makes the path
    // unacceptable.
    scratch.file("open/session");
    EXPECT_TRUE(
        test::has_outcome(open_existing_file(scratch / "open" / "session"), Outcome::Unsafe));
    EXPECT_TRUE(test::has_outcome(open_existing_file("session"), Outcome::Unsafe));
    EXPECT_TRUE(test::has_outcome(open_existing_file("/"), Outcome::Unsafe));
    // Joining an empty name adds a trailing slash, which leaves the path without a file name
    // although the folder exists.
    EXPECT_TRUE(test::has_outcome(open_existing_file(scratch.path() / ""), Outcome::Unsafe));
    EXPECT_TRUE(
        test::has_outcome(open_existing_file(scratch / "missing" / "session"), Outcome::NotFound));
}

TEST(ExistingFilePath, UsesOnlyTheLastComponentOfANameInsideAFolder) {
    ScratchFolder scratch;
    scratch.folder("state");
    scratch.file("outside");
    auto dir = open_secure_dir(scratch / "state", false);
    ASSERT_TRUE(dir.has_value());
    // The folder part is dropped and "outside" is looked up in "state", where it doesn't exist.
    // The file of that name one level up isn't reached. This differs from remove_file and
    // replace_file, which refuse such a name as Unsafe.
    EXPECT_TRUE(test::has_outcome(open_existing_file(*dir, "../outside"), Outcome::NotFound));
    EXPECT_TRUE(test::has_outcome(open_existing_file(*dir, ".."), Outcome::Unsafe));
    EXPECT_TRUE(test::has_outcome(open_existing_file(*dir, ""), Outcome::Unsafe));
}

TEST(NewFile, IsCreatedOwnerOnlyForReadingAndWritingWhateverTheUmask) {
    // A mask of 0 removes nothing, so the 0600 checked below has to come from the creation itself.
    test::ScopedUmask umask(0);
    ScratchFolder scratch;
    scratch.folder("state");
    auto file = create_new_file(scratch / "state" / ".tmpAbC123");
    ASSERT_TRUE(file.has_value()) << file.error().message();
    EXPECT_EQ(test::mode_of(scratch / "state" / ".tmpAbC123"), 0600u);
    EXPECT_TRUE(test::descriptor_is_cloexec(file->get()));
    EXPECT_EQ(::fcntl(file->get(), F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDWR);
    ASSERT_EQ(::write(file->get(), "abc", 3), 3);
    char back[3] = {};
    // The write moved the file offset to 3, so a plain read would return 0 bytes. Reading at
    // offset 0 with pread gets the text back and proves that the descriptor has both kinds of
    // access.
    ASSERT_EQ(::pread(file->get(), back, 3, 0), 3);
    EXPECT_EQ(std::string(back, 3), "abc");
}

TEST(NewFile, RefusesATakenNameWithoutTouchingIt) {
    ScratchFolder scratch;
    scratch.folder("state");
    scratch.folder("elsewhere");
    // Mode 0644 would be refused when opening an existing file. Here the taken name is reported
    // first, and the file keeps its mode.
    scratch.file("state/taken", 0644);
    // The folder "elsewhere" exists, so a create that followed the link would succeed and leave
    // "target" behind.
    fs::create_symlink(scratch / "elsewhere" / "target", scratch / "state" / "dangling");

    EXPECT_TRUE(
        test::has_outcome(create_new_file(scratch / "state" / "taken"), Outcome::AlreadyExists));
    EXPECT_EQ(test::mode_of(scratch / "state" / "taken"), 0644u);
    // A dangling link is a taken name too, and its target is not created.
    EXPECT_TRUE(
        test::has_outcome(create_new_file(scratch / "state" / "dangling"), Outcome::AlreadyExists));
    EXPECT_FALSE(fs::exists(scratch / "elsewhere" / "target"));
}

TEST(NewFile, NeedsAnExistingSecureParent) {
    ScratchFolder scratch;
    EXPECT_TRUE(
        test::has_outcome(create_new_file(scratch / "missing" / "file"), Outcome::NotFound));
    // Creating a file doesn't create its parent, unlike open_secure_dir with its create argument
    // set.
    EXPECT_FALSE(fs::exists(scratch / "missing"));
    scratch.folder("open", 0770);
    EXPECT_TRUE(test::has_outcome(create_new_file(scratch / "open" / "file"), Outcome::Unsafe));
    EXPECT_FALSE(fs::exists(scratch / "open" / "file"));
}

TEST(SecureFileOpen, ChecksTheOwnerAgainstTheFolderUser) {
    // Root is needed for the chown, and it can also open the file whoever owns it. The refusal
    // therefore has to come from the owner check and not from the system denying access.
    if (!test::running_as_root()) GTEST_SKIP() << "needs root to chown";
    ScratchFolder scratch;
    scratch.folder("state");
    auto dir = open_secure_dir(scratch / "state", false);
    ASSERT_TRUE(dir.has_value());
    auto file = scratch.file("state/lock");
    ASSERT_EQ(::chown(file.c_str(), test::kForeignUid, test::kForeignGid), 0);
    EXPECT_TRUE(test::has_outcome(
        open_secure_file(*dir, "lock", FileAccess::ReadWrite, false, VerifyMode::File),
        Outcome::UnexpectedOwner));
}

// Calls the check directly on descriptors opened here, without the walk or the name rules in front
// of it. Each mode accepts one kind of object: a folder fails as File, and a regular file fails as
// Pipe.
TEST(OwnerCheck, AppliesTheRulesOfEachMode) {
    ScratchFolder scratch;
    const UserSid me = current_user_sid();
    auto folder = scratch.folder("folder");
    auto file = scratch.file("file");
    UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    UniqueFd file_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));

    EXPECT_TRUE(test::has_outcome(verify_owner_and_dacl(me, folder_fd.get(), VerifyMode::Folder),
                                  Outcome::Ok));
    EXPECT_TRUE(test::has_outcome(verify_owner_and_dacl(me, folder_fd.get(), VerifyMode::File),
                                  Outcome::Unsafe));
    EXPECT_TRUE(
        test::has_outcome(verify_owner_and_dacl(me, file_fd.get(), VerifyMode::File), Outcome::Ok));
    EXPECT_TRUE(test::has_outcome(verify_owner_and_dacl(me, file_fd.get(), VerifyMode::Pipe),
                                  Outcome::Unsafe));
    // Changing the expected user instead of the file's owner tests the mismatch without needing
    // root.
    EXPECT_TRUE(test::has_outcome(
        verify_owner_and_dacl(user_sid_of(test::other_uid()), file_fd.get(), VerifyMode::File),
        Outcome::UnexpectedOwner));

    ::fchmod(file_fd.get(), 0604);
    // The single read bit for others in 0604 is enough for refusal. The mode was changed after the
    // file was opened, so the check must read the current state from the descriptor.
    EXPECT_TRUE(test::has_outcome(verify_owner_and_dacl(me, file_fd.get(), VerifyMode::File),
                                  Outcome::Unsafe));
    // A bad descriptor must keep its system error, EBADF, and not be reported as Unsafe, so
    // callers can tell a failed check from a refused file.
    auto failed = verify_owner_and_dacl(me, -1, VerifyMode::File);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().is_os_error(EBADF));
}

}  // namespace
}  // namespace orvek
