#pragma once

// The signed-in person's session on disk: one session file per API base in
// the configuration folder, with a generation counter beside it that every
// sign-out of the stored session increments and a lock file whose exclusive
// lock serialises the writers across threads and processes.
//
// Every folder and file is reached through the secure layer (owner-only,
// no links followed) and every write goes through a temporary file in the
// same folder that is flushed and then renamed over its target, relative to
// the held folder descriptor. Nothing is kept in memory between calls.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "ipc/sha256.hpp"
#include "model/answer_records.hpp"
#include "model/date_time.hpp"
#include "posix/local_error.hpp"
#include "posix/secure_fs.hpp"
#include "posix/unique_fd.hpp"

namespace orvek {

// The five characters every token of a person starts with, and those of an
// agent's token (never accepted as a person's session).
inline constexpr std::string_view kPersonTokenPrefix = "hmn1_";
inline constexpr std::string_view kAgentTokenPrefix = "agt1_";

inline constexpr std::size_t kMinPersonTokenLength = 6;
inline constexpr std::size_t kMaxPersonTokenLength = 128;

// Largest session file that is read; a longer one is refused unread.
inline constexpr std::size_t kSessionFileLimit = 8192;
// The generation file holds exactly one little-endian 64-bit counter.
inline constexpr std::size_t kGenerationFileSize = 8;
// How many temporary names are tried before giving up.
inline constexpr std::size_t kTemporaryNameAttempts = 65'536;

// What a revision read says about the state of one API base's store.
struct StoreRevision {
    // The SHA-256 of the session file's bytes, when the file exists.
    struct Digest {
        Sha256Digest bytes{};
        friend bool operator==(const Digest&, const Digest&) = default;
    };
    // The generation counter, when there is no session file (0 when the
    // counter file or the whole folder is missing).
    struct Generation {
        std::uint64_t value = 0;
        friend bool operator==(const Generation&, const Generation&) = default;
    };

    std::variant<Digest, Generation> value;

    static StoreRevision digest_of(std::string_view file_bytes) {
        return StoreRevision{Digest{sha256_digest(file_bytes)}};
    }
    static StoreRevision generation(std::uint64_t counter) {
        return StoreRevision{Generation{counter}};
    }

    // Same kind and same value; a digest never equals a generation.
    friend bool operator==(const StoreRevision&, const StoreRevision&) = default;
};

// The stored session (when usable) and the revision of the same read.
struct LoadedSession {
    std::optional<Session> session;
    StoreRevision revision;
};

// A borrowed callable that a commit asks, under the store lock, whether it
// is still wanted. It is called at most once, on the committing thread, and
// the callable may leave a mutex of the caller locked (in state the caller
// owns) so that the caller's lock spans the rename and outlives the commit.
// The callable must outlive the call it is passed to.
class StillCurrent {
  public:
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, StillCurrent> &&
             std::is_invocable_r_v<bool, std::remove_reference_t<F>&>) StillCurrent(F&& callable)
    noexcept  // NOLINT(google-explicit-constructor)
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_([](void* object) -> bool {
              return std::invoke(*static_cast<std::remove_reference_t<F>*>(object));
          }) {}

    bool operator()() const { return call_(object_); }

  private:
    void* object_;
    bool (*call_)(void*);
};

// The names of one API base's files inside the store folder.
struct StoreFileNames {
    std::string session;     // "session-{hex}.json"
    std::string generation;  // "session-{hex}.generation"
    std::string lock;        // "session-{hex}.lock"
};
StoreFileNames store_file_names(std::string_view key);

// `folder` joined with "session-{sha256_hex(key)}.json".
std::filesystem::path session_file_path(const std::filesystem::path& folder, std::string_view key);

// The whole content of a file of at most `limit` bytes. A missing file is
// the kind not found; a larger one (by its metadata or by what arrives) is
// invalid data "file exceeds size limit". The path form walks the file's
// parent folder securely; the folder form opens the name inside a folder
// already held.
LocalResult<std::string> read_limited(const std::filesystem::path& file, std::size_t limit);
LocalResult<std::string> read_limited(const SecureDir& dir, std::string_view name,
                                      std::size_t limit);

// Reads the bytes of a session file as a `Session`: one JSON object with
// "token" and "expires_at" in either order (other members skipped, neither
// of the two repeated), or the two-element array [token, expires_at].
LocalResult<Session> parse_session_file(std::string_view bytes);
LocalResult<Session> read_session_file(const std::filesystem::path& session_file);

// The session file's exact bytes: {"token":...,"expires_at":"...Z"} and a
// line feed, the expiry in UTC.
std::string session_file_bytes(const Session& session);

// The generation counter beside `session_file` (0 when its file is missing).
LocalResult<std::uint64_t> read_generation(const std::filesystem::path& session_file);

// Takes the store's exclusive lock (the lock file beside `session_file`,
// created on first use) inside the held folder, waiting as long as it takes.
// The lock lasts until the returned descriptor is closed.
LocalResult<UniqueFd> lock_dir(const std::filesystem::path& session_file, const SecureDir& dir);

// A new file named ".tmp" and six letters or digits, created owner-only in
// a held folder. Unless it is moved over a target with `replace`, it is
// deleted when released (a failure to delete is ignored).
class TemporaryFile {
  public:
    TemporaryFile(UniqueFd folder, UniqueFd file, std::string name, std::filesystem::path path)
        : folder_(std::move(folder)),
          file_(std::move(file)),
          name_(std::move(name)),
          path_(std::move(path)) {}
    TemporaryFile(TemporaryFile&&) noexcept = default;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    const std::string& name() const noexcept { return name_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    int fd() const noexcept { return file_.get(); }

    // Writes all of `bytes` at the current position.
    LocalResult<void> write_all(std::string_view bytes);
    // Flushes the content to disk.
    LocalResult<void> flush();
    // Moves the file over `target` in the same folder, replacing it; the
    // file is then no longer deleted on release.
    LocalResult<void> replace(std::string_view target);

  private:
    UniqueFd folder_;  // a descriptor of the folder the file lies in
    UniqueFd file_;
    std::string name_;
    std::filesystem::path path_;
    bool moved_ = false;
};

LocalResult<TemporaryFile> create_temp_file(const SecureDir& dir);
LocalResult<TemporaryFile> create_temp_file(const std::filesystem::path& folder);

// A person's token form: 6 to 128 bytes, the person's prefix, then only
// ASCII letters, digits, "-" and "_".
bool is_person_token(std::string_view token) noexcept;
// The person's token form and an expiry strictly later than `now` (the
// system clock, read anew, when not given).
bool is_usable_human_session(const Session& session, Instant now);
bool is_usable_human_session(const Session& session);

// The revision of the store from its session file: the digest of its bytes,
// or, when it is missing, the generation counter.
LocalResult<StoreRevision> file_store_revision(const std::filesystem::path& session_file);

// The revision of the store of `key` in `folder` (Generation 0 without the
// folder).
LocalResult<StoreRevision> session_revision(const std::filesystem::path& folder,
                                            std::string_view key);

// The usable stored session, or none for anything else (no folder, no file,
// an unsafe or unreadable one, an unusable session). Takes no lock.
std::optional<Session> load_session(const std::filesystem::path& folder, std::string_view key);

// One read of a person's usable stored session, kept so that later checks
// can tell whether the store still holds that session without reading it
// again: the folder it was read in stays open, and the file read is known by
// its identity at the read.
class SessionReading {
  public:
    SessionReading(std::shared_ptr<const SecureDir> folder, std::string file_name,
                   const struct stat& file, Session session);

    const Session& session() const noexcept { return session_; }

    // True while the session has not expired and the held folder's entry for
    // the session file is still the file read: one fstatat (no link
    // followed) finds the same device, inode, size and change time. The
    // store's writers replace the file by a rename or delete it, so each of
    // their changes shows here; so does a change in place of a different
    // size or at a later clock tick.
    bool still_current() const;

  private:
    std::shared_ptr<const SecureDir> folder_;
    std::string file_name_;
    dev_t device_;
    ino_t inode_;
    off_t size_;
    struct timespec changed_;
    Session session_;
};

// `load_session`, keeping what the read found (see `SessionReading`).
std::optional<SessionReading> read_stored_session(const std::filesystem::path& folder,
                                                  std::string_view key);

// The stored session (none when missing or unusable) and the revision, both
// from one read. Takes no lock; failures are reported.
LocalResult<LoadedSession> load_session_with_revision(const std::filesystem::path& folder,
                                                      std::string_view key);

// Stores `session` for `key`, creating the folder when needed, only while the
// store still has the `expected` revision (when given) and `still_current`
// answers true. Answers whether it committed; a failure, like a refusal,
// leaves the previous session file as it was and no temporary file behind.
LocalResult<bool> write_human_session(const std::filesystem::path& folder, std::string_view key,
                                      const Session& session,
                                      const std::optional<StoreRevision>& expected,
                                      StillCurrent still_current);

// Signs out `token` when it is the stored one: increments the generation
// counter, then deletes the session file. Any other token, a missing folder
// or a missing file succeeds without changing anything.
LocalResult<void> sign_out_session(const std::filesystem::path& folder, std::string_view key,
                                   std::string_view token);

namespace session_store_detail {

// The moments of a write at which an interruption matters. Tests stop a
// process there to show that the store is left whole.
enum class WriteStep : std::uint8_t {
    TemporaryFlushed,    // the new content is on disk under its temporary name
    SessionReplaced,     // a commit's rename is done, the lock still held
    GenerationReplaced,  // a sign-out's counter is replaced, the file not yet deleted
};
using StepObserver = std::function<void(WriteStep)>;

LocalResult<bool> write_human_session(const std::filesystem::path& folder, std::string_view key,
                                      const Session& session,
                                      const std::optional<StoreRevision>& expected,
                                      StillCurrent still_current, const StepObserver& observe);
LocalResult<void> sign_out_session(const std::filesystem::path& folder, std::string_view key,
                                   std::string_view token, const StepObserver& observe);

// Creates the temporary file with names taken from `next_name` (given the
// attempt number from 0), so that the give-up path can be shown.
LocalResult<TemporaryFile> create_temp_file_named(
    const SecureDir& dir, const std::function<std::string(std::size_t attempt)>& next_name);

}  // namespace session_store_detail

}  // namespace orvek
