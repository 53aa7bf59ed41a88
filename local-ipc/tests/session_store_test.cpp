// The session store against real files in a private scratch folder: exact
// bytes on disk, the reader's acceptances and refusals, the revision rules,
// the commit and sign-out paths, interruption at the dangerous points (a
// child process killed there) and concurrent writers.

#include "ipc/session_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace orvek {
namespace {

namespace fs = std::filesystem;
using session_store_detail::WriteStep;

// The key most helpers fall back to. It reaches the disk only as a SHA-256 hash inside file names.
constexpr std::string_view kKey = "https://api.example.com";
// A second key in the same store folder, used to show that work on one key leaves the other key's
// files alone.
constexpr std::string_view kOtherKey = "https://other.example.com";
constexpr uid_t kForeignUid = 65534;

// A text that doesn't parse is reported as a failure but doesn't end the test: the caller gets
// Instant::min(), so nothing dereferences an empty result.
Instant at(std::string_view text) {
    auto instant = parse_rfc3339(text);
    EXPECT_TRUE(instant.has_value()) << text;
    return instant.value_or(Instant::min());
}

// The default expiry carries an offset and a fraction on purpose: 03:04:05.250+01:00 has to come
// out of the store as 02:04:05.250Z.
Session session(std::string token, std::string_view expiry = "2030-01-02T03:04:05.250+01:00") {
    return Session{std::move(token), at(expiry)};
}

// A usable session whatever the machine's clock says.
Session future_session(std::string token) {
    // Expires 86400 seconds after the clock's current reading. Two calls with the same token give
    // different expiries, so a test that compares later must keep the returned value.
    return Session{std::move(token), *checked_add_seconds(Instant::now(), 24 * 3600)};
}

// A file that can't be opened reads as an empty string, just like an empty file. Tests that care
// about the difference ask fs::exists as well.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Plants a file directly, without the store's lock, temporary file or rename, so that tests can
// set up states the store itself would not write.
void write_bytes(const fs::path& file, std::string_view bytes, mode_t mode = 0600) {
    {
        // The inner scope closes the stream first, so the bytes are flushed before the mode is
        // set. The chmod makes the mode exact whatever the umask and whatever mode an existing
        // file had.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ::chmod(file.c_str(), mode);
}

// Builds the counter's form on disk: eight bytes, lowest first. Counter 5 becomes 05 followed by
// seven zero bytes, and 0x0102030405060708 becomes 08 07 06 05 04 03 02 01.
std::string generation_bytes(std::uint64_t counter) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((counter >> (8 * i)) & 0xFF);
    return bytes;
}

// The mask 07777 keeps the setuid, setgid and sticky bits too, so a comparison with 0600 also
// fails when one of those is set. Unlike lstat, stat follows a link to its target.
mode_t permissions_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The still-current callback of a commit nobody can overtake.
const auto always = [] { return true; };

// A fresh private folder; the store folder inside it does not exist yet.
class SessionStoreTest : public ::testing::Test {
  protected:
    // Resolving the temp folder first keeps symbolic links out of root_. Only root_ is created
    // here; store_ is just a path until make_store or a first commit creates it.
    void SetUp() override {
        const fs::path base = fs::canonical(fs::temp_directory_path());
        std::string pattern = (base / "orvek-store-XXXXXX").string();
        // mkdtemp writes the chosen name into the string's own buffer, which is why the pattern
        // can't be const. If it fails, the test body is skipped and root_ stays empty.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        store_ = root_ / "config";
    }
    // Runs after a failed test too. The error_code form doesn't report a file system error by
    // throwing, so a failed clean-up can't hide the test's own result.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path file(std::string_view key = kKey) const { return session_file_path(store_, key); }
    fs::path generation_file(std::string_view key = kKey) const {
        return store_ / store_file_names(key).generation;
    }
    fs::path lock_file(std::string_view key = kKey) const {
        return store_ / store_file_names(key).lock;
    }
    // For tests that plant files before any commit. The chmod removes the umask's influence,
    // because the store refuses a folder open to others, as the tests with 0750 and 0777 show.
    void make_store() const {
        fs::create_directories(store_);
        ::chmod(store_.c_str(), 0700);
    }
    // Lists what writers left behind. If the folder doesn't exist, the iterator starts at its end
    // and the list is empty, so an empty result alone doesn't prove that the folder is there.
    std::vector<std::string> temporary_files() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(store_, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".tmp")) names.push_back(name);
        }
        return names;
    }
    // Has three results: an error, false when the store was no longer in the expected state, and
    // true when the session was stored. With std::nullopt as the expectation, whatever is stored
    // gets replaced. Callers that write value_or(false) treat an error and a refusal alike.
    LocalResult<bool> commit(const Session& s, std::optional<StoreRevision> expected,
                             std::string_view key = kKey) {
        return write_human_session(store_, key, s, expected, always);
    }
    // For checks that expect the read to work. On an error the EXPECT has already failed the test,
    // and the fallback only gives the caller something to compare.
    StoreRevision revision(std::string_view key = kKey) const {
        auto result = session_revision(store_, key);
        EXPECT_TRUE(result.has_value()) << result.error().message();
        return result.value_or(StoreRevision::generation(~0ULL));
    }

    fs::path root_;
    fs::path store_;
};

// Takes any result type, so one helper serves reads, commits and sign-outs. The ASSERT returns
// from this helper alone: it keeps error() from being called on a success, while the calling test
// carries on.
void expect_failure(const auto& result, ErrorKind kind, std::string_view message) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), kind);
    EXPECT_EQ(result.error().message(), message);
}

// ---- hashing and names ------------------------------------------------------

TEST(Sha256Test, KnownDigests) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The explicit length 3 keeps the zero byte; built from the bare literal, the text would end
    // at "a". A hash that stopped at the zero byte would fail the next check, where the two
    // digests must differ.
    EXPECT_EQ(sha256_hex(std::string_view("a\0b", 3)), sha256_hex(std::string("a\0b", 3)));
    EXPECT_NE(sha256_hex(std::string_view("a\0b", 3)), sha256_hex("a"));
}

// The hash is 64 hex digits whatever the key holds, so the slashes and colon of a URL never reach
// a file name. The session, counter and lock of one key differ only in their endings.
TEST(SessionStoreNamesTest, FilesShareTheHashOfTheKey) {
    const std::string hex = sha256_hex(kKey);
    EXPECT_EQ(session_file_path("/cfg", kKey), fs::path("/cfg/session-" + hex + ".json"));
    const StoreFileNames names = store_file_names(kKey);
    EXPECT_EQ(names.generation, "session-" + hex + ".generation");
    EXPECT_EQ(names.lock, "session-" + hex + ".lock");
    EXPECT_NE(store_file_names(kOtherKey).session, names.session);
}

// ---- the file's bytes and its reader ----------------------------------------

TEST(SessionFileBytesTest, TokenThenUtcExpiryThenLineFeed) {
    struct Case {
        std::string_view expiry;
        std::string_view written;
    };
    // The written expiry is always in UTC, and its fraction is as wide as the value needs: none,
    // three, six or nine digits. A leap second stays 60, and a year beyond 9999 keeps its plus
    // sign.
    const Case cases[] = {
        {"2030-01-02T03:04:05.250+01:00", "2030-01-02T02:04:05.250Z"},
        {"2026-03-01T08:15:30Z", "2026-03-01T08:15:30Z"},
        {"2026-03-01T08:15:30.000250Z", "2026-03-01T08:15:30.000250Z"},
        {"2026-03-01T08:15:30.000000001Z", "2026-03-01T08:15:30.000000001Z"},
        {"2030-06-30T23:59:60Z", "2030-06-30T23:59:60Z"},
        {"+20301-01-02T00:00:00Z", "+20301-01-02T00:00:00Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session_file_bytes(session("hmn1_abc123", c.expiry)),
                  "{\"token\":\"hmn1_abc123\",\"expires_at\":\"" + std::string(c.written) + "\"}\n")
            << c.expiry;
    }
    // Whatever the token holds, the text stays one valid JSON string.
    const Session odd = session("a\"b\\c\n\x01");
    EXPECT_EQ(
        session_file_bytes(odd),
        "{\"token\":\"a\\\"b\\\\c\\n\\u0001\",\"expires_at\":\"2030-01-02T02:04:05.250Z\"}\n");
    // The expiry went in with offset +01:00 and comes back from its UTC form, yet the sessions
    // compare equal: equality looks at the moment, not at how it was spelled.
    auto back = parse_session_file(session_file_bytes(odd));
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, odd);
}

TEST(SessionFileReaderTest, AcceptedForms) {
    const Session expected = session("hmn1_abc", "2030-01-02T03:04:05Z");
    // Every text has to give the same session. Covered are member order, blanks around the value,
    // unknown members with nested values, an escaped letter in the token, a looser spelling of the
    // expiry, and the array form with token first. In the last of these 05:04:05+02:00 is again
    // 03:04:05Z.
    const std::string_view accepted[] = {
        R"({"token":"hmn1_abc","expires_at":"2030-01-02T03:04:05Z"})",
        R"({"expires_at":"2030-01-02T03:04:05Z","token":"hmn1_abc"})",
        " \t\r\n{\"token\":\"hmn1_abc\",\"expires_at\":\"2030-01-02T03:04:05Z\"}  \n\n\r\t",
        R"({"user":{"id":[1,2]},"token":"hmn1_abc","x":null,"expires_at":"2030-01-02T03:04:05Z"})",
        R"({"token":"hmn1_\u0061bc","expires_at":"2030-01-02 03:04:05 UTC"})",
        R"(["hmn1_abc","2030-01-02T05:04:05+02:00"])",
        // Skipped members may repeat; only the session's own may not.
        R"({"x":1,"x":2,"token":"hmn1_abc","expires_at":"2030-01-02T03:04:05Z"})",
    };
    for (std::string_view text : accepted) {
        auto read = parse_session_file(text);
        ASSERT_TRUE(read.has_value()) << text << ": " << read.error().message();
        EXPECT_EQ(*read, expected) << text;
    }
}

TEST(SessionFileReaderTest, RefusedFormsAreInvalidData) {
    struct Case {
        std::string_view text;
        std::string_view message;  // empty: any message
    };
    // Refusals cover repeated members, content after the value, missing or wrongly typed members,
    // and arrays that are too short or too long. The expiry without an offset ends where the zone
    // should start, hence the "premature end of input".
    const Case refused[] = {
        {R"({"token":"hmn1_a","token":"hmn1_b","expires_at":"2030-01-02T03:04:05Z"})",
         "duplicate field `token`"},
        {R"({"token":"hmn1_a","expires_at":"2030-01-02T03:04:05Z","expires_at":"2031-01-02T03:04:05Z"})",
         "duplicate field `expires_at`"},
        {R"({"token":"hmn1_a","expires_at":"2030-01-02T03:04:05Z"} {})", ""},
        {R"({"token":"hmn1_a","expires_at":"2030-01-02T03:04:05Z"}x)", ""},
        {"", ""},
        {R"({"token":"hmn1_a"})", "missing field `expires_at`"},
        {R"({"token":7,"expires_at":"2030-01-02T03:04:05Z"})",
         "invalid type: integer `7`, expected a string"},
        {R"({"token":"hmn1_a","expires_at":"2030-01-02T03:04:05"})", "premature end of input"},
        {R"(["hmn1_a"])", "invalid length 1, expected struct Session with 2 elements"},
        {R"(["hmn1_a","2030-01-02T03:04:05Z",null])",
         "invalid length 3, expected fewer elements in array"},
        {"5", "invalid type: integer `5`, expected struct Session"},
    };
    for (const Case& c : refused) {
        auto read = parse_session_file(c.text);
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_EQ(read.error().kind(), ErrorKind::InvalidData) << c.text;
        if (!c.message.empty()) {
            EXPECT_EQ(read.error().message(), c.message) << c.text;
        }
    }
}

// ---- usability ----------------------------------------------------------------

TEST(UsableHumanSessionTest, TokenForm) {
    // Both instants are fixed and the expiry is a year ahead, so only the token's form can decide
    // these cases.
    const Instant now = at("2026-01-01T00:00:00Z");
    const Instant later = at("2027-01-01T00:00:00Z");
    struct Case {
        std::string token;
        bool usable;
    };
    // The prefix needs at least one character after it, and the whole token may have 128 at most:
    // 5 + 123 is accepted, 5 + 124 is not. Letters, digits, '-' and '_' are allowed after the
    // prefix; dot, blank and non-ASCII bytes are not.
    const Case cases[] = {
        {"hmn1_x", true},
        {"hmn1_", false},
        {"hmn1_" + std::string(123, 'a'), true},
        {"hmn1_" + std::string(124, 'a'), false},
        {"hmn1_aZ09-_", true},
        {"hmn1_a.b", false},
        {"hmn1_a b", false},
        {"hmn1_\xC3\xA9", false},
        {"agt1_abcdef", false},
        {"HMN1_abcdef", false},
        {"xhmn1_abc", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_usable_human_session(Session{c.token, later}, now), c.usable) << c.token;
        // With the expiry out of play, both functions must agree on each token, because sign-out
        // relies on the form check alone.
        EXPECT_EQ(is_person_token(c.token), c.usable) << c.token;
    }
}

TEST(UsableHumanSessionTest, ExpiryMustBeStrictlyLater) {
    const Instant now = at("2026-01-01T00:00:00Z");
    // A session that expires at this very instant is already unusable; one nanosecond more, as in
    // the next check, is enough.
    EXPECT_FALSE(is_usable_human_session(Session{"hmn1_abc", now}, now));
    EXPECT_TRUE(
        is_usable_human_session(Session{"hmn1_abc", at("2026-01-01T00:00:00.000000001Z")}, now));
    EXPECT_FALSE(is_usable_human_session(Session{"hmn1_abc", at("2025-12-31T23:59:59.999Z")}, now));
    EXPECT_FALSE(is_usable_human_session(session("hmn1_abc", "2020-01-01T00:00:00Z")));
}

TEST(StoreRevisionTest, KindAndValueMustBothMatch) {
    EXPECT_EQ(StoreRevision::generation(3), StoreRevision::generation(3));
    EXPECT_NE(StoreRevision::generation(3), StoreRevision::generation(4));
    EXPECT_EQ(StoreRevision::digest_of("a"), StoreRevision::digest_of("a"));
    EXPECT_NE(StoreRevision::digest_of("a"), StoreRevision::digest_of("a "));
    // An empty session file is not the same state as a missing one. If the two compared equal, a
    // commit expecting an empty store could overwrite a file that is there.
    EXPECT_NE(StoreRevision::digest_of(""), StoreRevision::generation(0));
}

// ---- the checks of the issue: commit, sign-out, stale expectation -----------

TEST_F(SessionStoreTest, CommitSignOutAndStaleGenerationZero) {
    // Generation 0 describes a store that has never been written, so this commit succeeds although
    // even the folder is missing. It creates the folder, the lock file and the session file.
    auto committed = commit(session("hmn1_abc123"), StoreRevision::generation(0));
    ASSERT_TRUE(committed.has_value()) << committed.error().message();
    EXPECT_TRUE(*committed);

    EXPECT_EQ(file().filename().string(),
              "session-" + sha256_hex("https://api.example.com") + ".json");
    EXPECT_EQ(read_bytes(file()),
              "{\"token\":\"hmn1_abc123\",\"expires_at\":\"2030-01-02T02:04:05.250Z\"}\n");
    EXPECT_EQ(permissions_of(file()), 0600);
    EXPECT_EQ(permissions_of(store_), 0700);
    EXPECT_EQ(permissions_of(lock_file()), 0600);
    EXPECT_TRUE(temporary_files().empty());
    // While a session file exists, the revision is the digest of its exact bytes. The counter only
    // counts once that file is gone.
    EXPECT_EQ(revision(), StoreRevision::digest_of(read_bytes(file())));

    ASSERT_TRUE(sign_out_session(store_, kKey, "hmn1_abc123").has_value());
    EXPECT_FALSE(fs::exists(file()));
    // The length 8 is needed because the literal contains zero bytes; without it the string would
    // end after the first byte.
    EXPECT_EQ(read_bytes(generation_file()), std::string("\x01\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(revision(), StoreRevision::generation(1));

    // Repeating the sign-out succeeds but finds no session to remove, so the counter stays at 1
    // instead of moving to 2.
    ASSERT_TRUE(sign_out_session(store_, kKey, "hmn1_abc123").has_value());
    EXPECT_EQ(read_bytes(generation_file()), std::string("\x01\0\0\0\0\0\0\0", 8));

    // No session file at either moment, yet the store has changed.
    auto stale = commit(session("hmn1_next"), StoreRevision::generation(0));
    // The store is at generation 1 and the commit expected 0. That is an ordinary refusal,
    // reported as false and not as an error.
    ASSERT_TRUE(stale.has_value());
    EXPECT_FALSE(*stale);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(temporary_files().empty());
    // The lock file outlives every operation. If it were deleted, a later process could create and
    // lock a new file while another still held the lock on the old one.
    EXPECT_TRUE(fs::exists(lock_file()));
}

// ---- reads ------------------------------------------------------------------------

TEST_F(SessionStoreTest, MissingFolderReadsAsEmptyStore) {
    // Reads treat a missing folder as generation 0 without a session and don't create it. Sign-out
    // does the same: it has nothing to remove, so it succeeds and leaves the disk untouched.
    EXPECT_EQ(revision(), StoreRevision::generation(0));
    EXPECT_EQ(load_session(store_, kKey), std::nullopt);
    auto loaded = load_session_with_revision(store_, kKey);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->session, std::nullopt);
    EXPECT_EQ(loaded->revision, StoreRevision::generation(0));
    EXPECT_TRUE(sign_out_session(store_, kKey, "hmn1_abc").has_value());
    EXPECT_FALSE(fs::exists(store_));
}

TEST_F(SessionStoreTest, StoredSessionAndItsDigestComeFromOneRead) {
    const Session stored = future_session("hmn1_abc");
    ASSERT_TRUE(commit(stored, std::nullopt).value_or(false));
    EXPECT_EQ(load_session(store_, kKey), stored);
    auto loaded = load_session_with_revision(store_, kKey);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->session, stored);
    // The expected digest is computed from the session in memory, so this also proves that the
    // file holds exactly the bytes of session_file_bytes.
    EXPECT_EQ(loaded->revision, StoreRevision::digest_of(session_file_bytes(stored)));
    EXPECT_EQ(read_session_file(file()), stored);
}

TEST_F(SessionStoreTest, UnusableStoredSessionReadsAsNoneButKeepsItsDigest) {
    make_store();
    // Both texts parse without error. The first is unusable because it has expired, the second
    // because its token lacks the person's prefix.
    for (std::string_view bytes : {
             R"({"token":"hmn1_abc","expires_at":"2020-01-01T00:00:00Z"})",
             R"({"token":"agt1_abc","expires_at":"2999-01-01T00:00:00Z"})",
         }) {
        write_bytes(file(), bytes);
        EXPECT_EQ(load_session(store_, kKey), std::nullopt);
        auto loaded = load_session_with_revision(store_, kKey);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->session, std::nullopt);
        // The revision still names the bytes on disk. Were it reported as a generation, a commit
        // expecting that revision would be refused, since a file is in fact there.
        EXPECT_EQ(loaded->revision, StoreRevision::digest_of(bytes));
    }
}

TEST_F(SessionStoreTest, SessionFileSizeLimit) {
    make_store();
    std::string exact = R"({"token":"hmn1_abc","expires_at":"2999-01-01T00:00:00Z"})";
    // Blanks after the value are accepted, so padding takes the file to exactly the limit without
    // making it invalid. One blank more then fails on size alone.
    exact.resize(kSessionFileLimit, ' ');
    write_bytes(file(), exact);
    EXPECT_TRUE(read_session_file(file()).has_value());
    EXPECT_EQ(revision(), StoreRevision::digest_of(exact));

    const std::string too_long = exact + " ";
    write_bytes(file(), too_long);
    constexpr std::string_view limit = "file exceeds size limit";
    expect_failure(read_session_file(file()), ErrorKind::InvalidData, limit);
    expect_failure(session_revision(store_, kKey), ErrorKind::InvalidData, limit);
    expect_failure(load_session_with_revision(store_, kKey), ErrorKind::InvalidData, limit);
    expect_failure(sign_out_session(store_, kKey, "hmn1_abc"), ErrorKind::InvalidData, limit);
    // Comparing an expected revision means reading the stored file, so the size error surfaces
    // here instead of a plain false.
    expect_failure(commit(future_session("hmn1_new"), StoreRevision::generation(0)),
                   ErrorKind::InvalidData, limit);
    // load_session has no way to report an error: a file that can't be read looks the same as no
    // session. Callers that need the reason use load_session_with_revision.
    EXPECT_EQ(load_session(store_, kKey), std::nullopt);
    EXPECT_EQ(read_bytes(file()), too_long);
    EXPECT_TRUE(temporary_files().empty());
}

TEST_F(SessionStoreTest, GenerationFileForms) {
    make_store();
    struct Case {
        std::optional<std::string> bytes;  // none: no generation file
        std::optional<std::uint64_t> counter;
        std::string_view failure;
    };
    // A missing file counts as 0, but an existing one must hold exactly eight bytes. An empty file
    // is therefore an error and not a zero, and nine bytes already exceed the size limit.
    const Case cases[] = {
        {std::nullopt, 0, ""},
        {generation_bytes(5), 5, ""},
        {generation_bytes(0x0102030405060708ULL), 0x0102030405060708ULL, ""},
        {std::string(7, '\0'), std::nullopt, "invalid session generation"},
        {std::string(), std::nullopt, "invalid session generation"},
        {std::string(9, '\0'), std::nullopt, "file exceeds size limit"},
    };
    for (const Case& c : cases) {
        // Removes the file of the case before, so that a case without bytes really runs without a
        // counter file.
        std::error_code ignored;
        fs::remove(generation_file(), ignored);
        if (c.bytes) write_bytes(generation_file(), *c.bytes);
        // No session file exists in this test, so the counter is the revision and the three
        // readers must agree, on failures as well.
        auto counter = read_generation(file());
        auto rev = session_revision(store_, kKey);
        auto loaded = load_session_with_revision(store_, kKey);
        if (c.counter) {
            EXPECT_EQ(counter, *c.counter);
            EXPECT_EQ(rev, StoreRevision::generation(*c.counter));
            ASSERT_TRUE(loaded.has_value());
            EXPECT_EQ(loaded->revision, StoreRevision::generation(*c.counter));
        } else {
            expect_failure(counter, ErrorKind::InvalidData, c.failure);
            expect_failure(rev, ErrorKind::InvalidData, c.failure);
            expect_failure(loaded, ErrorKind::InvalidData, c.failure);
        }
    }
}

TEST_F(SessionStoreTest, ForeignOrUnsafeFilesAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
    ASSERT_TRUE(commit(future_session("hmn1_abc"), std::nullopt).value_or(false));
    const std::string before = read_bytes(file());

    // The mode stays 0600, so the owner is the only thing wrong. Root could read the file
    // regardless, which means the refusal comes from the store's own check and not from the
    // system.
    ASSERT_EQ(::chown(file().c_str(), kForeignUid, kForeignUid), 0);
    constexpr std::string_view owner = "unexpected local file or pipe owner";
    expect_failure(read_session_file(file()), ErrorKind::PermissionDenied, owner);
    expect_failure(session_revision(store_, kKey), ErrorKind::PermissionDenied, owner);
    expect_failure(load_session_with_revision(store_, kKey), ErrorKind::PermissionDenied, owner);
    expect_failure(sign_out_session(store_, kKey, "hmn1_abc"), ErrorKind::PermissionDenied, owner);
    EXPECT_EQ(load_session(store_, kKey), std::nullopt);
    EXPECT_EQ(read_bytes(file()), before);

    // Ownership goes back to root, the user running the test, so that the next refusal can only be
    // caused by the mode.
    ASSERT_EQ(::chown(file().c_str(), 0, 0), 0);
    ::chmod(file().c_str(), 0644);
    expect_failure(session_revision(store_, kKey), ErrorKind::PermissionDenied,
                   "unsafe local IPC state or peer");
    ::chmod(file().c_str(), 0600);

    ::chmod(store_.c_str(), 0750);
    // The file is in order again; the folder's group bits alone are enough to refuse both reading
    // and committing.
    expect_failure(session_revision(store_, kKey), ErrorKind::PermissionDenied,
                   "unsafe local IPC state or peer");
    expect_failure(commit(future_session("hmn1_new"), std::nullopt), ErrorKind::PermissionDenied,
                   "unsafe local IPC state or peer");
    EXPECT_EQ(load_session(store_, kKey), std::nullopt);
    ::chmod(store_.c_str(), 0700);
    EXPECT_EQ(read_bytes(file()), before);

    // A link in place of the session file is not followed.
    const fs::path elsewhere = root_ / "elsewhere.json";
    // The link's target has valid bytes, the right owner and mode 0600, so the link itself is the
    // only reason left for a refusal.
    write_bytes(elsewhere, before);
    // The old file has to go first, since a symbolic link can't be created over an existing name.
    fs::remove(file());
    fs::create_symlink(elsewhere, file());
    expect_failure(read_session_file(file()), ErrorKind::PermissionDenied,
                   "unsafe local IPC state or peer");
}

// ---- commit ---------------------------------------------------------------------

TEST_F(SessionStoreTest, CommitComparesTheExpectedRevisionUnderTheLock) {
    const Session first = future_session("hmn1_first");
    ASSERT_TRUE(commit(first, std::nullopt).value_or(false));
    const std::string stored = read_bytes(file());
    const StoreRevision seen = revision();

    // A single blank makes it another store.
    write_bytes(file(), stored + " ");
    // The revision was taken before the blank was added. Its digest no longer matches, so the
    // commit reports false and the altered file stays.
    auto refused = commit(future_session("hmn1_second"), seen);
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(*refused);
    EXPECT_EQ(read_bytes(file()), stored + " ");

    auto accepted = commit(future_session("hmn1_second"), revision());
    ASSERT_TRUE(accepted.has_value());
    EXPECT_TRUE(*accepted);
    EXPECT_EQ(load_session(store_, kKey)->token, "hmn1_second");
    // With a session file present the revision is a digest, and no expected generation can match a
    // digest.
    EXPECT_FALSE(*commit(future_session("hmn1_third"), StoreRevision::generation(0)));
    EXPECT_TRUE(temporary_files().empty());
}

TEST_F(SessionStoreTest, RefusedOrFailedCommitLeavesTheFileAsItWas) {
    ASSERT_TRUE(commit(future_session("hmn1_old"), std::nullopt).value_or(false));
    const std::string before = read_bytes(file());

    int calls = 0;
    auto not_current =
        write_human_session(store_, kKey, future_session("hmn1_new"), std::nullopt, [&] {
            ++calls;
            return false;
        });
    ASSERT_TRUE(not_current.has_value());
    EXPECT_FALSE(*not_current);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(read_bytes(file()), before);
    EXPECT_TRUE(temporary_files().empty());

    // An unusable session is refused only after the callback had its say.
    for (const Session& unusable : {session("hmn1_new", "2020-01-01T00:00:00Z"),
                                    future_session("agt1_new"), future_session("hmn1_a.b")}) {
        calls = 0;
        auto failed = write_human_session(store_, kKey, unusable, std::nullopt, [&] {
            ++calls;
            return true;
        });
        // The callback returned true this time, so the failure comes from the check of the session
        // itself: expired, wrong prefix, and a character that tokens may not hold.
        expect_failure(failed, ErrorKind::InvalidData, "invalid or expired Human session");
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(read_bytes(file()), before);
        EXPECT_TRUE(temporary_files().empty());
    }
}

TEST_F(SessionStoreTest, FailedRenameRemovesTheTemporaryFile) {
    make_store();
    fs::create_directory(file());  // the rename cannot replace a folder
    // Passing no expected revision leaves out the comparison, so the folder in the file's place
    // doesn't end the commit before its rename.
    auto failed = commit(future_session("hmn1_abc"), std::nullopt);
    ASSERT_FALSE(failed.has_value());
    // An OS error code shows that the system refused the operation, as opposed to one of the
    // store's own checks.
    EXPECT_TRUE(failed.error().os_error().has_value());
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_TRUE(temporary_files().empty());
}

TEST_F(SessionStoreTest, CallbackRunsUnderTheStoreLockAndMayKeepTheCallersMutex) {
    std::mutex login_lock;
    // Declared outside the callback so that the mutex can stay locked after the callback has
    // returned.
    std::unique_lock<std::mutex> held_slot;
    bool store_lock_was_held = false;
    auto is_current = [&] {
        std::unique_lock<std::mutex> guard(login_lock);
        // Another opener of the lock file must not get it now.
        const int probe = ::open(lock_file().c_str(), O_RDWR | O_CLOEXEC);
        // flock belongs to the open file description, so a second open conflicts even inside one
        // process. LOCK_NB is essential: a waiting call would never return, because the commit
        // holding the lock is itself waiting for this callback.
        store_lock_was_held =
            probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        // Closing the probe leaves the commit's lock in place, since the two descriptors come from
        // separate opens.
        if (probe >= 0) ::close(probe);
        // Moving the guard hands over ownership, so its destructor at the end of the callback
        // unlocks nothing.
        held_slot = std::move(guard);
        return true;
    };
    auto committed =
        write_human_session(store_, kKey, future_session("hmn1_abc"), std::nullopt, is_current);
    ASSERT_TRUE(committed.has_value());
    EXPECT_TRUE(*committed);
    EXPECT_TRUE(store_lock_was_held);
    // The caller's lock outlives the commit, and the store lock is free again.
    EXPECT_TRUE(held_slot.owns_lock());
    EXPECT_FALSE(login_lock.try_lock());
    held_slot.unlock();
    const int probe = ::open(lock_file().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
}

// Briefly takes the lock to find out and gives it back by closing the descriptor. A lock file that
// can't be opened counts as not free, so a missing file never passes for a free lock.
bool lock_is_free(const fs::path& lock) {
    const int probe = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    if (probe < 0) return false;
    const bool free = ::flock(probe, LOCK_EX | LOCK_NB) == 0;
    ::close(probe);
    return free;
}

TEST_F(SessionStoreTest, LockDirHoldsTheLockFileBesideTheSessionFile) {
    make_store();
    auto dir = open_secure_dir(store_, false);
    ASSERT_TRUE(dir.has_value());
    {
        // The lock lasts as long as this object: held inside the inner scope, released when the
        // scope ends. The file's name is derived from the session file's path.
        auto lock = lock_dir(file(), *dir);
        ASSERT_TRUE(lock.has_value()) << lock.error().message();
        EXPECT_EQ(permissions_of(lock_file()), 0600);
        EXPECT_FALSE(lock_is_free(lock_file()));
    }
    EXPECT_TRUE(lock_is_free(lock_file()));
    EXPECT_TRUE(fs::exists(lock_file()));
}

// ---- sign-out ---------------------------------------------------------------------

TEST_F(SessionStoreTest, SignOutTouchesOnlyTheStoredTokenOfItsKey) {
    // Two keys share the folder, each with its own session, so that a mix-up between them would
    // show in the bytes compared below.
    ASSERT_TRUE(commit(future_session("hmn1_one"), std::nullopt).value_or(false));
    ASSERT_TRUE(commit(future_session("hmn1_two"), std::nullopt, kOtherKey).value_or(false));
    const std::string one = read_bytes(file());
    const std::string two = read_bytes(file(kOtherKey));

    ASSERT_TRUE(sign_out_session(store_, kKey, "hmn1_someone_else").has_value());
    // This token is stored, but under the other key. Sign-out compares with its own key's file
    // only, so neither session is removed.
    ASSERT_TRUE(sign_out_session(store_, kKey, "hmn1_two").has_value());
    EXPECT_EQ(read_bytes(file()), one);
    // Nothing was removed, so no counter was written: the counter moves only together with a real
    // sign-out.
    EXPECT_FALSE(fs::exists(generation_file()));

    ASSERT_TRUE(sign_out_session(store_, kKey, "hmn1_one").has_value());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(revision(), StoreRevision::generation(1));
    EXPECT_EQ(read_bytes(file(kOtherKey)), two);
    EXPECT_EQ(revision(kOtherKey), StoreRevision::digest_of(two));
    EXPECT_FALSE(fs::exists(generation_file(kOtherKey)));
}

TEST_F(SessionStoreTest, SignOutOfATokenNotOfThePersonsFormOpensNothing) {
    // The store folder is unusable; only a person's token makes it look.
    fs::create_directories(store_);
    ::chmod(store_.c_str(), 0777);
    // Each token breaks the form in another way: wrong prefix, nothing after the prefix, a
    // forbidden character, no prefix at all.
    for (std::string_view token : {"agt1_abcdef", "hmn1_", "hmn1_a.b", "token"}) {
        EXPECT_TRUE(sign_out_session(store_, kKey, token).has_value()) << token;
    }
    expect_failure(sign_out_session(store_, kKey, "hmn1_abc"), ErrorKind::PermissionDenied,
                   "unsafe local IPC state or peer");
    // The token's form is checked before the folder, so the relative path is never looked at.
    EXPECT_TRUE(sign_out_session("relative/path", kKey, "agt1_abcdef").has_value());
}

TEST_F(SessionStoreTest, ExhaustedCounterChangesNothing) {
    ASSERT_TRUE(commit(future_session("hmn1_abc"), std::nullopt).value_or(false));
    const std::string stored = read_bytes(file());
    // The counter is at its highest value. One more step would wrap to 0, and a commit that still
    // expected generation 0 would be accepted again.
    write_bytes(generation_file(), generation_bytes(UINT64_MAX));
    // The counter is dealt with before the session file is deleted, so this failure leaves the
    // user signed in and both files unchanged.
    expect_failure(sign_out_session(store_, kKey, "hmn1_abc"), ErrorKind::Other,
                   "session generation exhausted");
    EXPECT_EQ(read_bytes(file()), stored);
    EXPECT_EQ(read_bytes(generation_file()), generation_bytes(UINT64_MAX));
    EXPECT_TRUE(temporary_files().empty());

    // One below the limit still works: the sign-out moves the counter to its highest value, and
    // only the next one would fail.
    write_bytes(generation_file(), generation_bytes(UINT64_MAX - 1));
    ASSERT_TRUE(sign_out_session(store_, kKey, "hmn1_abc").has_value());
    EXPECT_EQ(revision(), StoreRevision::generation(UINT64_MAX));
}

TEST_F(SessionStoreTest, SignOutAfterTheFileVanishedKeepsTheCounter) {
    ASSERT_TRUE(commit(future_session("hmn1_abc"), std::nullopt).value_or(false));
    // The counter is set to 4 and the session file removed behind the store's back. Sign-out then
    // finds nothing to delete and must leave 4 in place, not advance to 5.
    write_bytes(generation_file(), generation_bytes(4));
    fs::remove(file());
    ASSERT_TRUE(sign_out_session(store_, kKey, "hmn1_abc").has_value());
    EXPECT_EQ(revision(), StoreRevision::generation(4));
}

// ---- temporary files ------------------------------------------------------------

TEST_F(SessionStoreTest, TemporaryFileNamesAndRelease) {
    make_store();
    auto dir = open_secure_dir(store_, false);
    ASSERT_TRUE(dir.has_value());
    std::set<std::string> names;
    {
        // Keeps all the temporary files alive at once; each one is deleted from the disk when its
        // object is destroyed at the end of the scope.
        std::vector<TemporaryFile> open;
        for (int i = 0; i < 20; ++i) {
            auto temporary = create_temp_file(*dir);
            ASSERT_TRUE(temporary.has_value()) << temporary.error().message();
            const std::string& name = temporary->name();
            // ".tmp" plus six letters or digits makes ten characters.
            ASSERT_EQ(name.size(), 10u);
            EXPECT_TRUE(name.starts_with(".tmp"));
            for (const char c : name.substr(4))
                EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
            EXPECT_EQ(temporary->path(), store_ / name);
            EXPECT_EQ(permissions_of(temporary->path()), 0600);
            names.insert(name);
            // Moving must hand over the duty to delete. If the moved-from object still removed the
            // file, the count of 20 below would fall short.
            open.push_back(std::move(*temporary));
        }
        EXPECT_EQ(temporary_files().size(), 20u);
    }
    EXPECT_EQ(names.size(), 20u);
    EXPECT_TRUE(temporary_files().empty());

    auto by_path = create_temp_file(store_);
    ASSERT_TRUE(by_path.has_value());
    ASSERT_TRUE(by_path->write_all("x").has_value());
    // Renames the file to a name in the same folder. The object is still alive at the checks that
    // follow, so the absence of temporary files comes from the rename and not from its destructor.
    ASSERT_TRUE(by_path->replace("target").has_value());
    EXPECT_EQ(read_bytes(store_ / "target"), "x");
    EXPECT_TRUE(temporary_files().empty());
}

TEST_F(SessionStoreTest, NoFreeTemporaryNameGivesUp) {
    make_store();
    write_bytes(store_ / ".tmpAAAAAA", "left over");
    auto dir = open_secure_dir(store_, false);
    ASSERT_TRUE(dir.has_value());
    std::size_t attempts = 0;
    // The name source offers the same taken name every time, so creation has to give up after its
    // fixed number of attempts. It must never open or overwrite the file that already has the
    // name.
    auto temporary = session_store_detail::create_temp_file_named(*dir, [&](std::size_t) {
        ++attempts;
        return std::string(".tmpAAAAAA");
    });
    expect_failure(temporary, ErrorKind::AlreadyExists,
                   "too many temporary files exist: " + store_.string());
    EXPECT_EQ(attempts, kTemporaryNameAttempts);
    EXPECT_EQ(read_bytes(store_ / ".tmpAAAAAA"), "left over");
}

// ---- interruption at the dangerous points ---------------------------------------

// Runs `operation` in a child process that is killed (SIGKILL, no clean-up
// of any kind) when the write reaches `step`.
template <typename Operation>
void run_killed_at(WriteStep step, Operation operation) {
    // The child works on a copy of the memory but on the same files, so the parent can inspect
    // what a dead writer left on disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const session_store_detail::StepObserver observe = [step](WriteStep reached) {
            if (reached == step) ::raise(SIGKILL);
        };
        // If the step is never reached, the child must leave through _exit. Returning would run
        // the rest of the test, and the fixture's clean-up, a second time against the parent's
        // folder.
        operation(observe);
        ::_exit(3);  // the step was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that ended by itself is reported here with its raw wait status; on Linux, exit code
    // 3 appears as 768, which is 3 * 256.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with " << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(SessionStoreTest, KilledCommitLeavesOldOrNewSession) {
    const Session old_session = future_session("hmn1_old");
    const Session new_session = future_session("hmn1_new");
    ASSERT_TRUE(commit(old_session, std::nullopt).value_or(false));
    const std::string old_bytes = read_bytes(file());
    const StoreRevision old_revision = revision();

    // Both runs expect the old revision. That still holds in the second one, because the first
    // child died before its rename and left the session file unchanged.
    auto commit_new = [&](const session_store_detail::StepObserver& observe) {
        (void)session_store_detail::write_human_session(store_, kKey, new_session, old_revision,
                                                        always, observe);
    };

    run_killed_at(WriteStep::TemporaryFlushed, commit_new);
    EXPECT_EQ(read_bytes(file()), old_bytes);
    EXPECT_EQ(load_session(store_, kKey), old_session);
    EXPECT_EQ(revision(), old_revision);
    // The dead writer's temporary file stays behind; it is complete but
    // nobody reads it, and the lock died with the process.
    EXPECT_EQ(temporary_files().size(), 1u);

    run_killed_at(WriteStep::SessionReplaced, commit_new);
    EXPECT_EQ(read_bytes(file()), session_file_bytes(new_session));
    EXPECT_EQ(load_session(store_, kKey), new_session);
    // The one file left is from the first child. The second child's temporary file became the
    // session file, and the leftover didn't get in its way.
    EXPECT_EQ(temporary_files().size(), 1u);
}

TEST_F(SessionStoreTest, KilledSignOutLeavesOldOrNewState) {
    const Session stored = future_session("hmn1_abc");
    ASSERT_TRUE(commit(stored, std::nullopt).value_or(false));
    const std::string bytes = read_bytes(file());
    // The step observer is passed through so that the same sign-out can be killed at different
    // points.
    auto sign_out = [&](const session_store_detail::StepObserver& observe) {
        (void)session_store_detail::sign_out_session(store_, kKey, stored.token, observe);
    };

    // Before the counter's rename: nothing happened.
    run_killed_at(WriteStep::TemporaryFlushed, sign_out);
    EXPECT_FALSE(fs::exists(generation_file()));
    EXPECT_EQ(read_bytes(file()), bytes);
    EXPECT_EQ(revision(), StoreRevision::digest_of(bytes));

    // Between the counter and the deletion: readers still see the stored
    // session and its digest, exactly as before the sign-out began.
    run_killed_at(WriteStep::GenerationReplaced, sign_out);
    // The order matters: the counter moves first, then the file is deleted. The other way round, a
    // death in between would leave no file and the old counter, and a commit still expecting
    // generation 0 would bring a session back after the sign-out.
    EXPECT_EQ(read_bytes(generation_file()), generation_bytes(1));
    EXPECT_EQ(load_session(store_, kKey), stored);
    EXPECT_EQ(revision(), StoreRevision::digest_of(bytes));

    // Signing out again completes it; the counter only has to have moved.
    ASSERT_TRUE(sign_out_session(store_, kKey, stored.token).has_value());
    EXPECT_FALSE(fs::exists(file()));
    // The interrupted sign-out already took the counter to 1, and the repeated one takes it to 2.
    // Skipping a value does no harm, because revisions are only compared for equality.
    EXPECT_EQ(revision(), StoreRevision::generation(2));
    EXPECT_FALSE(*commit(future_session("hmn1_late"), StoreRevision::generation(0)));
}

// ---- concurrent writers ------------------------------------------------------------

// Committers only commit into an empty store (expecting the generation they
// saw) and sign-outs remove whatever is stored, so every generation value
// admits exactly one commit: the commits that succeeded must equal the final
// counter plus the session still stored. A lost update or two commits
// slipping in between one comparison and its rename break that count.
TEST_F(SessionStoreTest, ConcurrentCommitsAndSignOutsKeepTheStoreWhole) {
    // At most 4 * 40 = 160 commits compete with 2 * 40 = 80 sign-outs. Many rounds end early
    // because the store is full or empty at that moment.
    constexpr int kCommitters = 4;
    constexpr int kSigners = 2;
    constexpr int kRounds = 40;
    std::atomic<int> committed{0};
    std::atomic<int> failures{0};
    std::atomic<bool> writers_done{false};
    std::vector<std::thread> threads;

    for (int t = 0; t < kCommitters; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                auto seen = session_revision(store_, kKey);
                if (!seen) {
                    ++failures;
                    continue;
                }
                // A digest means that a session is stored. The round is given up, because
                // replacing a session would add a commit without moving the counter and break the
                // final sum.
                if (!std::holds_alternative<StoreRevision::Generation>(seen->value)) continue;
                // Thread and round make every token different, so a sign-out that arrives late
                // can't match and remove a newer session.
                const Session s =
                    future_session("hmn1_t" + std::to_string(t) + "_" + std::to_string(i));
                // Other threads may have changed the store since the revision was read. The
                // comparison under the lock settles it; a false result is a lost race and counts
                // neither as a failure nor as a commit.
                auto result = write_human_session(store_, kKey, s, *seen, always);
                if (!result)
                    ++failures;
                else if (*result)
                    ++committed;
            }
        });
    }
    for (int t = 0; t < kSigners; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                auto loaded = load_session_with_revision(store_, kKey);
                if (!loaded) {
                    ++failures;
                    continue;
                }
                if (!loaded->session) continue;
                // Another signer may have removed the session in the meantime. Sign-out then
                // succeeds without moving the counter, so each removed session is counted once.
                if (!sign_out_session(store_, kKey, loaded->session->token)) ++failures;
            }
        });
    }
    std::thread reader([&] {
        // Readers take no lock and must still never see half a file.
        while (!writers_done.load()) {
            if (!load_session_with_revision(store_, kKey)) ++failures;
        }
    });
    // The writers are joined before the flag is set, so the reader runs for as long as they do.
    // Joining the reader before setting the flag would wait forever.
    for (auto& thread : threads) thread.join();
    writers_done = true;
    reader.join();

    EXPECT_EQ(failures.load(), 0);
    // Guards against an empty proof: without a single commit, the sum below would hold as 0 = 0.
    EXPECT_GT(committed.load(), 0);
    auto generation = read_generation(file());
    ASSERT_TRUE(generation.has_value());
    const bool stored = fs::exists(file());
    // Each sign-out that removes a session adds one to the counter. With 10 commits of which the
    // last is still stored, the counter is 9 and 9 + 1 = 10; if that one was removed too, the
    // counter itself is 10.
    EXPECT_EQ(static_cast<std::uint64_t>(committed.load()), *generation + (stored ? 1 : 0));
    if (stored) {
        EXPECT_TRUE(read_session_file(file()).has_value());
    }
    EXPECT_TRUE(temporary_files().empty());
}

}  // namespace
}  // namespace orvek
