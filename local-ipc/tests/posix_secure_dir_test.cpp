// The secure walk: which folder paths are opened, refused or created.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "posix/file_system_check.hpp"
#include "posix/kept_dir.hpp"
#include "posix/secure_fs.hpp"
#include "posix_test_support.hpp"

namespace orvek {
namespace {

using test::Outcome;
using test::ScratchFolder;
namespace fs = std::filesystem;

// A first-level entry of "/" that is a link to a folder (such as /bin on a
// merged-/usr system), or empty when the machine has none.
std::string top_level_folder_link() {
    // With the error code, a root folder that can't be opened gives an empty loop instead of an
    // exception, and an entry that can't be examined counts as no match.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/", ignored)) {
        if (entry.is_symlink(ignored) && fs::is_directory(entry.path(), ignored)) {
            return entry.path().string();
        }
    }
    // OpensOrRefuses reads the empty string as a reason to skip the case, since the machine has no
    // link to walk through.
    return {};
}

// One row of the walk table. The setup runs inside the test body, after the scratch folder exists,
// so each row starts from a fresh folder and can build its path from it.
struct WalkCase {
    const char* name;
    // Prepares the scratch folder and gives the path to walk.
    std::function<std::string(const ScratchFolder&)> setup;
    // Passed on as the second argument of open_secure_dir. Refusal rows that set it check that
    // asking for creation doesn't soften a refusal.
    bool create;
    Outcome expected;
    // Set for rows that give a folder to another user, which takes root. The default lets the
    // other rows leave the field out.
    bool needs_root = false;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

// Each refusal row tries to break one rule and keep the others, so the expected outcome points to
// that rule. Folders made without a mode are owner-only, as the "existing owner-only folder" row
// relies on.
const WalkCase kWalkCases[] = {
    {"relative path", [](const ScratchFolder&) { return std::string("relative/state"); }, false,
     Outcome::Unsafe},
    {"relative path with create", [](const ScratchFolder&) { return std::string("state"); }, true,
     Outcome::Unsafe},
    {"empty path", [](const ScratchFolder&) { return std::string(); }, true, Outcome::Unsafe},
    {"the root alone", [](const ScratchFolder&) { return std::string("/"); }, false,
     Outcome::Unsafe},
    {"dot-dot component",
     [](const ScratchFolder& s) {
         // The folder has to exist: "a/../a" then leads to a usable folder, and the ".." itself is
         // what gets the path refused.
         s.folder("a");
         return (s / "a").string() + "/../a";
     },
     false, Outcome::Unsafe},
    {"NUL byte",
     [](const ScratchFolder& s) {
         // Read as a C string, the path would stop at the NUL and name this existing folder, so a
         // walk that missed the extra bytes would succeed here.
         s.folder("a");
         // The explicit length of 2 keeps the NUL and the "b"; built from the bare literal, the
         // string would be empty.
         return (s / "a").string() + std::string("\0b", 2);
     },
     true, Outcome::Unsafe},
    {"name ending in a dot", [](const ScratchFolder& s) { return s.folder("state.").string(); },
     false, Outcome::Unsafe},
    {"name ending in a blank", [](const ScratchFolder& s) { return s.folder("state ").string(); },
     false, Outcome::Unsafe},
    {"name with a colon", [](const ScratchFolder& s) { return s.folder("st:ate").string(); }, false,
     Outcome::Unsafe},
    {"link as the first component", [](const ScratchFolder&) { return top_level_folder_link(); },
     false, Outcome::Unsafe},
    {"link as a middle component",
     [](const ScratchFolder& s) {
         // The folder behind the link is a good target, so following "link" would end in Ok. That
         // makes the link the reason for the refusal.
         s.folder("real/state");
         fs::create_directory_symlink(s / "real", s / "link");
         return (s / "link" / "state").string();
     },
     false, Outcome::Unsafe},
    {"link as the last component",
     [](const ScratchFolder& s) {
         s.folder("real");
         fs::create_directory_symlink(s / "real", s / "link");
         return (s / "link").string();
     },
     false, Outcome::Unsafe},
    {"link as the last component, with create",
     [](const ScratchFolder& s) {
         s.folder("real");
         // Creation must not treat the link as an existing folder to use, although it leads to an
         // owner-only one.
         fs::create_directory_symlink(s / "real", s / "link");
         return (s / "link").string();
     },
     true, Outcome::Unsafe},
    {"dangling link, with create",
     [](const ScratchFolder& s) {
         // A walk that followed the link while creating would make "nowhere" and "nowhere/state".
         // The entry count in OpensOrRefuses would then rise from 1 to 3.
         fs::create_directory_symlink(s / "nowhere", s / "link");
         return (s / "link" / "state").string();
     },
     true, Outcome::Unsafe},
    {"target with group bits (0750)",
     [](const ScratchFolder& s) { return s.folder("state", 0750).string(); }, false,
     Outcome::Unsafe},
    {"target with other bits (0701)",
     [](const ScratchFolder& s) { return s.folder("state", 0701).string(); }, false,
     Outcome::Unsafe},
    {"target owned by another user",
     [](const ScratchFolder& s) {
         auto folder = s.folder("state");
         // The mode stays owner-only, so the owner is the one thing wrong with this folder.
         EXPECT_EQ(::chown(folder.c_str(), test::kForeignUid, test::kForeignGid), 0);
         return folder.string();
     },
     false, Outcome::UnexpectedOwner, true},
    {"target owned by another user, open to all",
     [](const ScratchFolder& s) {
         // Both the owner and the mode are wrong here. The expected outcome fixes the precedence:
         // a foreign owner is reported before open permission bits.
         auto folder = s.folder("state", 0777);
         EXPECT_EQ(::chown(folder.c_str(), test::kForeignUid, test::kForeignGid), 0);
         return folder.string();
     },
     true, Outcome::UnexpectedOwner, true},
    {"target is a file", [](const ScratchFolder& s) { return s.file("state").string(); }, false,
     Outcome::Unsafe},
    {"target is a FIFO",
     [](const ScratchFolder& s) {
         // Opening a FIFO for reading normally waits for a writer, so a walk that opened it like a
         // plain file could hang the test instead of failing it.
         EXPECT_EQ(::mkfifo((s / "state").c_str(), 0600), 0);
         return (s / "state").string();
     },
     true, Outcome::Unsafe},
    {"middle component is a file",
     [](const ScratchFolder& s) { return (s.file("state") / "inner").string(); }, true,
     Outcome::Unsafe},
    {"missing, without create",
     [](const ScratchFolder& s) { return (s / "missing" / "state").string(); }, false,
     Outcome::NotFound},
    {"missing, with create",
     [](const ScratchFolder& s) { return (s / "missing" / "state").string(); }, true, Outcome::Ok},
    {"existing owner-only folder",
     [](const ScratchFolder& s) { return s.folder("state").string(); }, false, Outcome::Ok},
    {"repeated slashes and dots",
     [](const ScratchFolder& s) {
         // Repeated slashes, "." and a trailing slash carry no name, so this walks the same
         // components as "a/state" below the scratch folder.
         s.folder("a/state");
         return s.path().string() + "//a/./state/";
     },
     false, Outcome::Ok},
    {"open folders above a foreign one are not checked",
     [](const ScratchFolder& s) {
         // Mode 0755 and a foreign owner would each be refused on the target itself. On a folder
         // above it they are accepted, because the owner and mode rules apply to the last
         // component.
         auto above = s.folder("foreign", 0755);
         auto target = s.folder("foreign/state");
         EXPECT_EQ(::chown(above.c_str(), test::kForeignUid, test::kForeignGid), 0);
         return target.string();
     },
     false, Outcome::Ok, true},
};

class SecureWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(SecureWalk, OpensOrRefuses) {
    const WalkCase& c = GetParam();
    // The check comes before the setup, because the chown calls in these rows would fail for an
    // ordinary user and be reported as test failures.
    if (c.needs_root && !test::running_as_root()) GTEST_SKIP() << "needs root to chown";
    ScratchFolder scratch;
    const std::string path = c.setup(scratch);
    // An empty path is also the real input of the "empty path" row, so the name prefix tells the
    // two apart. Rows that need a top-level link must therefore keep a name starting with "link".
    if (path.empty() && c.expected == Outcome::Unsafe && std::string(c.name).starts_with("link")) {
        GTEST_SKIP() << "no top-level folder link on this machine";
    }
    // Counting happens after the setup and before the walk, so the difference is the walk's own
    // work. The iterator doesn't descend into linked folders by default, so a link counts as one
    // entry. Counting uses the iterator up, which is why the later count starts a new one.
    auto before = fs::recursive_directory_iterator(scratch.path());
    const auto entries_before = std::distance(before, fs::recursive_directory_iterator());

    auto dir = open_secure_dir(path, c.create);
    EXPECT_TRUE(test::has_outcome(dir, c.expected)) << c.name << ": " << path;

    // Successful rows are left out because creation may add entries: "missing, with create" adds
    // two, "missing" and "missing/state". NotFound rows are included, so a walk without create
    // must leave nothing behind either.
    if (c.expected != Outcome::Ok) {
        // A refusal creates nothing and follows nothing.
        auto after = fs::recursive_directory_iterator(scratch.path());
        EXPECT_EQ(std::distance(after, fs::recursive_directory_iterator()), entries_before)
            << c.name;
    }
}

// Test names may hold only letters, digits and underscores and must differ within the suite.
// "target with group bits (0750)" becomes "target_with_group_bits__0750_", so two case names that
// differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Cases, SecureWalk, ::testing::ValuesIn(kWalkCases),
                         [](const ::testing::TestParamInfo<WalkCase>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name)) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values, which a signed char can hold.
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(SecureWalkCreate, MakesEveryMissingFolderOwnerOnlyWhateverTheUmask) {
    ScratchFolder scratch;
    // Mask 0 lets through every bit that is asked for, so too wide a request would show. Mask 0277
    // cuts 0700 down to 0500, which an ordinary user can't create the next folder in, so the walk
    // can't leave the mode to mkdir alone.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        // The mask is written in decimal, so 022 gives "umask18" and 0277 gives "umask191". Each
        // round gets its own missing top folder.
        const fs::path top = scratch / ("umask" + std::to_string(mask));
        {
            // The inner block limits the changed mask to the walk, and its end is also reached
            // when the assertion below returns early.
            test::ScopedUmask umask(mask);
            auto dir = open_secure_dir(top / "two" / "three", true);
            ASSERT_TRUE(dir.has_value()) << dir.error().message();
        }
        for (auto folder : {top, top / "two", top / "two" / "three"}) {
            EXPECT_EQ(test::mode_of(folder), 0700u) << folder << " umask " << std::oct << mask;
        }
    }
}

TEST(SecureWalkCreate, UsesAnExistingTargetAsFound) {
    ScratchFolder scratch;
    auto folder = scratch.folder("state");
    // An entry inside shows whether the walk kept the folder or replaced it with an empty one.
    ASSERT_EQ(::mkdir((folder / "inside").c_str(), 0700), 0);
    auto dir = open_secure_dir(folder, true);
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    EXPECT_TRUE(fs::exists(folder / "inside"));
}

// With create set, a walk could be tempted to tighten 0755 to 0700 and go on. The mode check makes
// sure an existing folder is refused as it stands.
TEST(SecureWalkCreate, DoesNotTouchAFolderThatIsRefused) {
    ScratchFolder scratch;
    auto folder = scratch.folder("state", 0755);
    EXPECT_TRUE(test::has_outcome(open_secure_dir(folder, true), Outcome::Unsafe));
    EXPECT_EQ(test::mode_of(folder), 0755u);
}

TEST(SecureDirHandle, KnowsItsFolderAndHoldsItOpen) {
    ScratchFolder scratch;
    auto folder = scratch.folder("a/state");
    // The detour in the spelling checks that path() gives the plain form, equal to the folder's
    // own path, and not the text passed in.
    auto dir = open_secure_dir(scratch.path().string() + "/./a//state/", false);
    ASSERT_TRUE(dir.has_value()) << dir.error().message();

    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // Device and inode together identify a folder independently of its path, which is what lets a
    // later recheck notice a replacement.
    EXPECT_EQ(dir->device(), info.st_dev);
    EXPECT_EQ(dir->inode(), info.st_ino);
    EXPECT_EQ(dir->path(), folder);
    EXPECT_EQ(dir->user().uid, ::geteuid());
    // On this platform the sid_string is the user id in decimal, for example "1000" for uid 1000.
    EXPECT_EQ(dir->user().sid_string, std::to_string(::geteuid()));
    EXPECT_TRUE(test::descriptor_is_cloexec(dir->fd()));
}

// The handle works relative to its open descriptor. After the rename, the old path names a
// different folder, and a method that went back to the path would write there.
TEST(SecureDirHandle, WorksInsideTheCheckedFolderAfterItsPathWasRenamed) {
    ScratchFolder scratch;
    auto folder = scratch.folder("state");
    auto dir = open_secure_dir(folder, false);
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    fs::rename(folder, scratch / "moved");
    scratch.folder("state");  // an impostor at the old path

    auto file = create_new_file(*dir, ".tmp123456");
    ASSERT_TRUE(file.has_value()) << file.error().message();
    // The first name is the existing file and the second the name it takes, so the temporary file
    // becomes "session.json" within the same folder.
    ASSERT_TRUE(dir->replace_file(".tmp123456", "session.json").has_value());
    ASSERT_TRUE(dir->sync().has_value());
    EXPECT_TRUE(fs::exists(scratch / "moved" / "session.json"));
    EXPECT_FALSE(fs::exists(scratch / "state" / "session.json"));

    ASSERT_TRUE(dir->remove_file("session.json").has_value());
    EXPECT_FALSE(fs::exists(scratch / "moved" / "session.json"));
    // Removing a missing file is reported as NotFound and not as success, so callers that don't
    // mind have to accept that outcome themselves.
    EXPECT_TRUE(test::has_outcome(dir->remove_file("session.json"), Outcome::NotFound));
}

TEST(SecureDirHandle, RenamesAndDeletesOnlyPlainNames) {
    ScratchFolder scratch;
    auto dir = open_secure_dir(scratch.folder("state"), false);
    ASSERT_TRUE(dir.has_value());
    // The file lies beside "state", so "../outside" really would reach it from the folder. A
    // refusal can't be explained by a missing file.
    scratch.file("outside");
    EXPECT_TRUE(test::has_outcome(dir->remove_file("../outside"), Outcome::Unsafe));
    EXPECT_TRUE(test::has_outcome(dir->replace_file("../outside", "inside"), Outcome::Unsafe));
    // Neither "x" nor "sub" exists, yet the outcome is Unsafe and not NotFound: the names are
    // judged before the file system is asked.
    EXPECT_TRUE(test::has_outcome(dir->replace_file("x", "sub/inside"), Outcome::Unsafe));
    EXPECT_TRUE(fs::exists(scratch / "outside"));
}

// What happens to a checked folder after the walk, and whether its recheck
// (and so the kept folder) still takes it for the folder that was walked.
struct RecheckCase {
    const char* name;
    std::function<void(const ScratchFolder&)> change;  // on scratch/"state"
    Outcome expected;
};

void PrintTo(const RecheckCase& c, std::ostream* out) { *out << c.name; }

const RecheckCase kRecheckCases[] = {
    {"left alone", [](const ScratchFolder&) {}, Outcome::Ok},
    {"opened to the group", [](const ScratchFolder& s) { ::chmod((s / "state").c_str(), 0750); },
     Outcome::Unsafe},
    {"replaced by another folder",
     [](const ScratchFolder& s) {
         // The original lives on as "moved" and keeps its inode, so the new "state" must have
         // another. Both are owner-only folders of the same user, and identity is all that tells
         // them apart.
         fs::rename(s / "state", s / "moved");
         s.folder("state");
     },
     Outcome::Unsafe},
    {"replaced by a link to itself",
     [](const ScratchFolder& s) {
         fs::rename(s / "state", s / "moved");
         // Following the link would reach the original folder with its device and inode unchanged,
         // so the recheck has to notice the link itself.
         fs::create_directory_symlink(s / "moved", s / "state");
     },
     Outcome::Unsafe},
    {"removed", [](const ScratchFolder& s) { fs::remove(s / "state"); }, Outcome::NotFound},
};

class SecureDirRecheck : public ::testing::TestWithParam<RecheckCase> {};

// The first half asks the handle directly. The second half repeats the change on a fresh scratch
// folder, because the first one is already altered, and looks at what KeptSecureDir makes of it.
TEST_P(SecureDirRecheck, TakesOnlyTheSameCheckedFolder) {
    const auto& c = GetParam();
    ScratchFolder scratch;
    const auto folder = scratch.folder("state");
    auto dir = open_secure_dir(folder, false);
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    c.change(scratch);
    EXPECT_TRUE(test::has_outcome(dir->recheck(), c.expected));

    // The kept folder hands out the same folder only while its recheck holds.
    KeptSecureDir kept;
    ScratchFolder again;
    const auto path = again.folder("state");
    auto first = kept.open(path);
    ASSERT_TRUE(first.has_value()) << first.error().message();
    c.change(again);
    auto second = kept.open(path);
    if (c.expected == Outcome::Ok) {
        ASSERT_TRUE(second.has_value());
        // Equal pointers show that the same object was handed out, not a second handle opened on
        // the same folder.
        EXPECT_EQ(second->get(), first->get());
        return;
    }
    // Otherwise the path is walked again, with the walk's own outcome.
    const auto walked = open_secure_dir(path, false);
    // A failed recheck doesn't decide the result. "Replaced by another folder" fails the recheck
    // as Unsafe, but the new folder passes a walk, so open succeeds. "Opened to the group" fails
    // both, and "removed" gives NotFound.
    EXPECT_EQ(second.has_value(), walked.has_value());
    if (second) {
        // The first result still holds its object, so a new object can't have the same address by
        // chance.
        EXPECT_NE(second->get(), first->get());
        EXPECT_EQ((*second)->inode(), walked->inode());
    } else {
        EXPECT_EQ(second.error(), walked.error());
    }
    // The folder handed out first stays open and usable for its holder.
    EXPECT_TRUE((*first)->sync().has_value());
}

// Without a name generator these tests are numbered from 0 in table order, so moving a row changes
// its test name.
INSTANTIATE_TEST_SUITE_P(Cases, SecureDirRecheck, ::testing::ValuesIn(kRecheckCases));

TEST(KeptSecureDir, WalksAgainForAnotherPathAndAfterAFailure) {
    ScratchFolder scratch;
    const auto a = scratch.folder("a");
    const auto b = scratch.folder("b");
    KeptSecureDir kept;
    auto in_a = kept.open(a);
    ASSERT_TRUE(in_a.has_value());
    // The folder kept for "a" is still good at this point, so a keeper that didn't compare paths
    // would hand it out for "b".
    auto in_b = kept.open(b);
    ASSERT_TRUE(in_b.has_value());
    EXPECT_EQ((*in_b)->path(), b);

    ::chmod(b.c_str(), 0750);
    EXPECT_TRUE(test::has_outcome(kept.open(b), Outcome::Unsafe));
    ::chmod(b.c_str(), 0700);
    // The failure before this must not stick: once the mode is back to 0700, the same path opens
    // again.
    auto back = kept.open(b);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)->path(), b);
}

TEST(PathComponents, SplitsAbsolutePathsIntoPlainNames) {
    auto components = checked_components("//home/./user//.config/quendral/");
    ASSERT_TRUE(components.has_value());
    EXPECT_EQ(*components, (std::vector<std::string>{"home", "user", ".config", "quendral"}));

    // "/" and "/./" are refused because no name is left after splitting, and "/a /b" and "/a/b."
    // because a component ends in a blank or a dot. One bad component refuses the whole path,
    // wherever it stands.
    for (const char* refused :
         {"", "/", "/./", "relative", "./a", "/a/../b", "/a/..", "/a/b.", "/a /b", "/c:/d"}) {
        EXPECT_TRUE(test::has_outcome(checked_components(refused), Outcome::Unsafe)) << refused;
    }
}

TEST(PathComponents, PlainNames) {
    struct Case {
        // A string_view carries its length, so the name with a NUL inside reaches the check with
        // all 3 bytes.
        std::string_view name;
        bool plain;
    };
    // A dot is a problem at the end of a name, not at the start: "..generation" is plain, while
    // "name." is not. The same rule also covers "." and "..".
    const Case cases[] = {
        {"session.json", true},
        {".tmpAb12Cd", true},
        {"..generation", true},
        {"", false},
        {".", false},
        {"..", false},
        {"name.", false},
        {"name ", false},
        {"a/b", false},
        {"a:b", false},
        {std::string_view("a\0b", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_plain_name(c.name), c.plain) << c.name;
}

TEST(FileSystemCheck, RefusesMountTypesThatDoNotKeepOwnership) {
    struct Case {
        unsigned long type;
        bool trusted;
    };
    // With a 64-bit long, the last row becomes 0xFFFFFFFFFF534D42. It differs from the cifs row in
    // its upper half but must get the same answer.
    const Case cases[] = {
        {0xEF53, true},       // ext2/3/4
        {0x01021994, true},   // tmpfs
        {0x9123683E, true},   // btrfs
        {0x58465342, true},   // xfs
        {0x4d44, false},      // vfat
        {0x2011BAB0, false},  // exfat
        {0x7366746e, false},  // ntfs3
        {0x65735546, false},  // fuse
        {0x6969, false},      // nfs
        {0xFF534D42, false},  // cifs
        {0xFE534D42, false},  // smb2
        {0x01021997, false},  // 9p
        {0x9660, false},      // iso9660
        // f_type is a signed long: a magic with the top bit set arrives
        // sign-extended.
        {static_cast<unsigned long>(static_cast<long>(static_cast<int>(0xFF534D42))), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(enforces_ownership(c.type), c.trusted) << std::hex << c.type;
}

}  // namespace
}  // namespace orvek
