/*
 * Stores one session per key as a small JSON file in a checked folder, next to a counter file and
 * a lock file whose names share the key's hash. Readers take no lock: writers rename a flushed
 * temporary file over the target, so a reader sees old or new content whole. Writers hold the lock
 * from the comparison to the rename. The store's revision is a digest of the session file, or the
 * counter when there is no such file; sign-out raises the counter before it removes the file, so a
 * write expecting the earlier revision is refused.
 */
#include "ipc/session_store.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "model/json_read.hpp"
#include "model/json_text.hpp"

namespace orvek {
namespace {

using std::filesystem::path;

constexpr std::string_view kSessionFilePrefix = "session-";
// This extension carries its dot, while the two below do not: store_file_names adds the dot for
// them, and replace_extension supplies it by itself.
constexpr std::string_view kSessionExtension = ".json";
constexpr std::string_view kGenerationExtension = "generation";
constexpr std::string_view kLockExtension = "lock";
constexpr std::string_view kTemporaryPrefix = ".tmp";
// Six characters out of 62 give about 56.8 billion names, so a collision mostly means a shared
// seed rather than a full folder.
constexpr std::size_t kTemporaryRandomLength = 6;
constexpr std::string_view kTemporaryAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The attempt before which the name generator is reseeded from the OS.
constexpr std::size_t kReseedAttempt = 3;

bool is_not_found(const LocalError& error) { return error.kind() == ErrorKind::NotFound; }

// ---- bounded reads --------------------------------------------------------

// `info` is the file's metadata as its checked open found it.
LocalResult<std::string> read_open_file(const UniqueFd& file, const struct stat& info,
                                        std::size_t limit) {
    // Refuses a file already known to be too large before the buffer is allocated. The size comes
    // from the same descriptor that is read below, so it cannot belong to another file under the
    // same name.
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        return local_failure(LocalError::fixed(LocalErrorText::FileTooLarge));
    }
    // One byte more than allowed is asked for, so a file that grew after the
    // size check is still caught.
    std::string bytes(limit + 1, '\0');
    std::size_t filled = 0;
    // read may return less than asked, so the loop goes on until end of file or a full buffer.
    // With a limit of 100 the buffer holds 101 bytes: a file of 100 ends on a read of 0 and
    // passes, while one of 101 fills the buffer and is refused.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return local_failure(LocalError::last_os_error());
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > limit) return local_failure(LocalError::fixed(LocalErrorText::FileTooLarge));
    bytes.resize(filled);
    return bytes;
}

// ---- the session record ---------------------------------------------------

// Finds a repeated "token" or "expires_at" among the members of a top-level
// object. The shared JSON reader keeps the last of repeated keys, which is
// right for skipped members but must not silently pick one of two tokens.
class RepeatedSessionMember {
  public:
    using json = nlohmann::json;

    const std::string& repeated() const { return repeated_; }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) {
        ++depth_;
        return true;
    }
    bool key(json::string_t& name) {
        // Arrays and objects both raise the depth, so depth 1 means a member of the top-level
        // object. In {"a":{"token":1},"token":2} the inner key is seen at depth 2 and ignored, and
        // nothing counts as repeated.
        if (depth_ != 1) return true;
        bool* seen = name == "token"        ? &seen_token_
                     : name == "expires_at" ? &seen_expiry_
                                            : nullptr;
        if (seen == nullptr) return true;
        if (*seen) {
            repeated_ = name;
            // Returning false stops the parse at the second occurrence, with the name already kept
            // in repeated_. Keys arrive with their escapes resolved, so a differently escaped
            // spelling of the same name is caught too.
            return false;
        }
        *seen = true;
        return true;
    }
    bool end_object() {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) {
        ++depth_;
        return true;
    }
    bool end_array() {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    std::size_t depth_ = 0;
    bool seen_token_ = false;
    bool seen_expiry_ = false;
    std::string repeated_;
};

std::optional<std::string> repeated_session_member(std::string_view bytes) {
    RepeatedSessionMember scan;
    try {
        nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &scan);
    } catch (const std::exception&) {
        // The text already passed the full reader; nothing else to report.
    }
    // A parse that stopped for any other reason leaves repeated_ empty and so counts as no repeat.
    if (scan.repeated().empty()) return std::nullopt;
    return scan.repeated();
}

// A JSON string literal the way the session file has always held it:
// quote, backslash and control characters escaped, everything else as is.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[byte >> 4]);
                    out.push_back(hex[byte & 0x0F]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

// ---- the generation counter ----------------------------------------------

LocalResult<std::uint64_t> decode_generation(std::string_view bytes) {
    // A short counter file is refused rather than padded with zeros; a longer one normally fails
    // earlier, at the read limit.
    if (bytes.size() != kGenerationFileSize) {
        return local_failure(LocalError::fixed(LocalErrorText::InvalidGeneration));
    }
    std::uint64_t counter = 0;
    // The lowest byte is stored first, so decoding runs from the last byte down. Bytes 01 02
    // followed by zeros give 2, then 2 * 256 + 1 = 513. The cast keeps bytes from 0x80 up from
    // being sign-extended over the higher bits.
    for (std::size_t i = kGenerationFileSize; i-- > 0;) {
        counter = (counter << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return counter;
}

// Mirror of decode_generation, with a byte order fixed by shifts and not by the machine: 513 is
// written as 01 02 and then zeros.
std::string encode_generation(std::uint64_t counter) {
    std::string bytes(kGenerationFileSize, '\0');
    for (std::size_t i = 0; i < kGenerationFileSize; ++i) {
        bytes[i] = static_cast<char>((counter >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// A missing counter file counts as generation 0, the state before any sign-out, so the first
// sign-out writes 1. Other failures are passed on, since reading them as 0 could make an old
// revision match again.
LocalResult<std::uint64_t> generation_from(LocalResult<std::string> bytes) {
    if (!bytes) {
        if (is_not_found(bytes.error())) return std::uint64_t{0};
        return local_failure(bytes.error());
    }
    return decode_generation(*bytes);
}

// ---- reads inside a held folder ------------------------------------------

LocalResult<Session> read_session_in(const SecureDir& dir, const StoreFileNames& names) {
    auto bytes = read_limited(dir, names.session, kSessionFileLimit);
    if (!bytes) return local_failure(bytes.error());
    return parse_session_file(*bytes);
}

// The counter has a fixed size, so that size also serves as the read limit.
LocalResult<std::uint64_t> read_generation_in(const SecureDir& dir, const StoreFileNames& names) {
    return generation_from(read_limited(dir, names.generation, kGenerationFileSize));
}

// The two reads are separate, yet a caller without the lock is not misled by a sign-out: the
// counter is replaced before the session file goes, so whoever finds the file removed reads the
// raised counter.
LocalResult<StoreRevision> file_store_revision_in(const SecureDir& dir,
                                                  const StoreFileNames& names) {
    auto bytes = read_limited(dir, names.session, kSessionFileLimit);
    if (bytes) return StoreRevision::digest_of(*bytes);
    if (!is_not_found(bytes.error())) return local_failure(bytes.error());
    // Only a missing session file leads to the counter. An unreadable one must stay a failure, or
    // a store that still holds a session would look empty.
    auto counter = read_generation_in(dir, names);
    if (!counter) return local_failure(counter.error());
    return StoreRevision::generation(*counter);
}

// The store folder as it is, without creating anything; a missing folder is
// told apart (none) from one that cannot be used (failure).
LocalResult<std::optional<SecureDir>> open_existing_store(const path& folder) {
    // Not found covers a missing folder anywhere along the path, because the walk opens it
    // component by component and creates nothing here.
    auto dir = open_secure_dir(folder, false);
    if (dir) return std::optional<SecureDir>(std::move(*dir));
    if (is_not_found(dir.error())) return std::optional<SecureDir>();
    return local_failure(dir.error());
}

// ---- temporary names ------------------------------------------------------

// Picks temporary names: a small fast generator (splitmix64), seeded from
// the clock and the thread, and reseeded from the OS random source once the
// first names have collided (another process may share the cheap seed).
class TemporaryNameSource {
  public:
    TemporaryNameSource() {
        const auto ticks =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const auto thread =
            static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
        // The object's address is mixed in beside clock and thread, so two sources alive at the
        // same moment in one process start from different input.
        state_ = ticks ^ (thread * 0x9E3779B97F4A7C15ULL) ^
                 static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
    }

    std::string name(std::size_t attempt) {
        // Attempts count from 0, so names 0, 1 and 2 use the cheap seed and the fourth name is the
        // first drawn after reseeding.
        if (attempt == kReseedAttempt) reseed_from_os();
        std::string name(kTemporaryPrefix);
        for (std::size_t i = 0; i < kTemporaryRandomLength; ++i) {
            name.push_back(kTemporaryAlphabet[uniform_below(kTemporaryAlphabet.size())]);
        }
        return name;
    }

  private:
    std::uint64_t next() {
        // The state moves by a fixed odd step, which visits every 64-bit value before repeating;
        // the shifts and multiplications below only scramble the returned copy.
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Rejects the top sliver of the range so every character is equally likely.
    std::size_t uniform_below(std::size_t bound) {
        // The limit is the largest multiple of bound that fits. For 62 characters the maximum
        // leaves a remainder of 15, so the limit is 2^64 - 16 and the top 16 values are drawn
        // again; plain % would favour the first characters slightly. The bound must not be 0.
        const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                    std::numeric_limits<std::uint64_t>::max() % bound;
        std::uint64_t value = next();
        while (value >= limit) value = next();
        return static_cast<std::size_t>(value % bound);
    }

    void reseed_from_os() {
        std::array<unsigned char, 8> seed{};
        std::size_t filled = 0;
        // The state is assigned only after all eight bytes have arrived, so a failure midway never
        // leaves a half-filled seed in use.
        while (filled < seed.size()) {
            const ssize_t got = ::getrandom(seed.data() + filled, seed.size() - filled, 0);
            if (got < 0) {
                if (errno == EINTR) continue;
                return;  // keep the current sequence; names are still tried
            }
            filled += static_cast<std::size_t>(got);
        }
        std::uint64_t value = 0;
        for (const unsigned char byte : seed) value = (value << 8) | byte;
        state_ = value;
    }

    std::uint64_t state_ = 0;
};

// Gives a temporary file its own descriptor of the folder, so that it can still rename or unlink
// its name after the caller's SecureDir is closed. The close-on-exec flag has to be asked for, as
// a plain duplicate would not carry it.
LocalResult<UniqueFd> duplicate_folder_fd(const SecureDir& dir) {
    UniqueFd copy(::fcntl(dir.fd(), F_DUPFD_CLOEXEC, 0));
    if (!copy) return local_failure(LocalError::last_os_error());
    return copy;
}

// ---- the two writers ------------------------------------------------------

void notify(const session_store_detail::StepObserver& observe,
            session_store_detail::WriteStep step) {
    // The public writers pass an empty observer, and calling an empty std::function would throw.
    if (observe) observe(step);
}

// Writes `bytes` to a fresh temporary file in `dir`, flushed to disk and
// ready to be moved over its target.
LocalResult<TemporaryFile> stage_content(const SecureDir& dir, std::string_view bytes) {
    // On each early return below, the destructor of the temporary file removes its name, so a
    // failed write or flush leaves the target untouched.
    auto temporary = create_temp_file(dir);
    if (!temporary) return local_failure(temporary.error());
    if (auto written = temporary->write_all(bytes); !written) {
        return local_failure(written.error());
    }
    // The content has to reach the disk before the rename. Otherwise a power loss could leave the
    // target's name on a file whose data was never written.
    if (auto flushed = temporary->flush(); !flushed) return local_failure(flushed.error());
    return std::move(*temporary);
}

// The rename is already durable for readers; flushing the folder makes it
// survive a power loss too. A failure here cannot undo the rename, so it is
// not reported as a failed write.
void flush_folder(const SecureDir& dir) { (void)dir.sync(); }

}  // namespace

// ---- names and paths ------------------------------------------------------

StoreFileNames store_file_names(std::string_view key) {
    // The key goes into names only as a hash, so a slash, a dot or great length in it cannot
    // affect the path. The hex digits hold no dot, which lets replace_extension turn the session
    // name into the counter or lock name by swapping ".json" alone.
    const std::string stem = std::string(kSessionFilePrefix) + sha256_hex(key);
    return StoreFileNames{
        .session = stem + std::string(kSessionExtension),
        .generation = stem + "." + std::string(kGenerationExtension),
        .lock = stem + "." + std::string(kLockExtension),
    };
}

path session_file_path(const path& folder, std::string_view key) {
    return folder / store_file_names(key).session;
}

// ---- bounded reads --------------------------------------------------------

LocalResult<std::string> read_limited(const path& file, std::size_t limit) {
    // A bare file name has no parent and is refused here; a relative parent is refused by
    // open_secure_dir, which accepts absolute paths only.
    const path parent = file.parent_path();
    const path name = file.filename();
    if (parent.empty() || name.empty()) return local_failure(LocalError::unsafe());
    auto dir = open_secure_dir(parent, false);
    if (!dir) return local_failure(dir.error());
    return read_limited(*dir, name.native(), limit);
}

LocalResult<std::string> read_limited(const SecureDir& dir, std::string_view name,
                                      std::size_t limit) {
    // The checked open returns the metadata along with the descriptor, so the size test needs no
    // second look at the name.
    auto opened = open_checked_file(dir, name, FileAccess::Read, false, VerifyMode::File);
    if (!opened) return local_failure(opened.error());
    return read_open_file(opened->fd, opened->info, limit);
}

// ---- the session record ---------------------------------------------------

LocalResult<Session> parse_session_file(std::string_view bytes) {
    // The order matters: the full reader first proves the text valid, so the scan for repeated
    // members can ignore parse errors, and only then are the fields read. Failures of all three
    // steps come out as invalid data.
    auto value = parse_json_text(bytes);
    if (!value) return local_failure(LocalError::invalid_data(value.error()));
    if (auto repeated = repeated_session_member(bytes)) {
        return local_failure(LocalError::invalid_data(duplicate_field(*repeated)));
    }
    auto session = read_session(std::move(*value));
    if (!session) return local_failure(LocalError::invalid_data(session.error()));
    return std::move(*session);
}

LocalResult<Session> read_session_file(const path& session_file) {
    auto bytes = read_limited(session_file, kSessionFileLimit);
    if (!bytes) return local_failure(bytes.error());
    return parse_session_file(*bytes);
}

// The revision is a digest of these exact bytes, so a change in member order, spacing or the final
// newline gives the same session another revision.
std::string session_file_bytes(const Session& session) {
    std::string bytes = "{\"token\":";
    append_json_string(bytes, session.token);
    bytes += ",\"expires_at\":";
    append_json_string(bytes, format_rfc3339_utc(session.expires_at));
    bytes += "}\n";
    return bytes;
}

// ---- the generation counter and the lock ---------------------------------

LocalResult<std::uint64_t> read_generation(const path& session_file) {
    // Swaps the extension on the session file's path: session-ab.json becomes
    // session-ab.generation, the name store_file_names builds for the same key.
    path generation_file = session_file;
    generation_file.replace_extension(kGenerationExtension);
    return generation_from(read_limited(generation_file, kGenerationFileSize));
}

// Only the last name of session_file is used and looked up in dir, so dir must be the folder that
// holds the session file. The lock lasts as long as the returned descriptor stays open.
LocalResult<UniqueFd> lock_dir(const path& session_file, const SecureDir& dir) {
    path lock_file = session_file.filename();
    lock_file.replace_extension(kLockExtension);
    return open_locked_file(dir, lock_file.native());
}

// ---- temporary files ------------------------------------------------------

TemporaryFile::~TemporaryFile() {
    // After a successful rename the temporary name no longer belongs to this object, and another
    // writer may have taken it since, so it must not be unlinked. Without a folder descriptor
    // there is nothing to remove.
    if (!moved_ && folder_) {
        // Best effort: a leftover only costs a name attempt some day.
        (void)::unlinkat(folder_.get(), name_.c_str(), 0);
    }
}

LocalResult<void> TemporaryFile::write_all(std::string_view bytes) {
    // write may accept only part of the bytes, so the accepted front is cut off and the rest is
    // tried again. If 4 of 10 bytes go through, the next call starts at the fifth.
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(file_.get(), bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return local_failure(LocalError::last_os_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

LocalResult<void> TemporaryFile::flush() {
    if (::fsync(file_.get()) != 0) return local_failure(LocalError::last_os_error());
    return {};
}

LocalResult<void> TemporaryFile::replace(std::string_view target) {
    if (!is_plain_name(target)) return local_failure(LocalError::unsafe());
    const std::string target_name(target);
    // Both names are resolved in the same held folder, so this is a rename within one directory:
    // it replaces an existing target in one step, and a reader that has the old file open keeps
    // its old content.
    if (::renameat(folder_.get(), name_.c_str(), folder_.get(), target_name.c_str()) != 0) {
        return local_failure(LocalError::last_os_error());
    }
    // Set only after the rename succeeded; on failure the destructor still owns the temporary name
    // and deletes it.
    moved_ = true;
    file_.reset();
    return {};
}

LocalResult<TemporaryFile> create_temp_file(const SecureDir& dir) {
    TemporaryNameSource names;
    // The lambda refers to the local generator, which is fine because the callback is used only
    // during this call. One generator serves all attempts, so each retry continues the sequence.
    return session_store_detail::create_temp_file_named(
        dir, [&names](std::size_t attempt) { return names.name(attempt); });
}

LocalResult<TemporaryFile> create_temp_file(const path& folder) {
    auto dir = open_secure_dir(folder, false);
    if (!dir) return local_failure(dir.error());
    // The folder opened here closes on return; the temporary file goes on with its own duplicate.
    return create_temp_file(*dir);
}

// ---- usability -------------------------------------------------------------

bool is_person_token(std::string_view token) noexcept {
    // The length limits apply to the whole token, prefix included. The loop below accepts an empty
    // rest, so only the minimum length can refuse a bare prefix.
    if (token.size() < kMinPersonTokenLength || token.size() > kMaxPersonTokenLength) {
        return false;
    }
    if (!token.starts_with(kPersonTokenPrefix)) return false;
    for (const char c : token.substr(kPersonTokenPrefix.size())) {
        // Explicit ranges keep the answer independent of the locale, unlike isalnum, and refuse
        // each byte outside ASCII.
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

bool is_usable_human_session(const Session& session, Instant now) {
    // The comparison is strict: a session that expires exactly at now is already unusable.
    return is_person_token(session.token) && session.expires_at > now;
}

bool is_usable_human_session(const Session& session) {
    return is_usable_human_session(session, Instant::now());
}

// ---- revisions and reads --------------------------------------------------

LocalResult<StoreRevision> file_store_revision(const path& session_file) {
    // Follows the same rule as file_store_revision_in, but starts from a path, so the folder is
    // opened and checked anew for each of the two reads.
    auto bytes = read_limited(session_file, kSessionFileLimit);
    if (bytes) return StoreRevision::digest_of(*bytes);
    if (!is_not_found(bytes.error())) return local_failure(bytes.error());
    auto counter = read_generation(session_file);
    if (!counter) return local_failure(counter.error());
    return StoreRevision::generation(*counter);
}

LocalResult<StoreRevision> session_revision(const path& folder, std::string_view key) {
    auto dir = open_existing_store(folder);
    if (!dir) return local_failure(dir.error());
    // A missing folder has the same revision as an existing one with neither session nor counter.
    // A caller that saw generation 0 can therefore still commit after write_human_session has
    // created the folder.
    if (!*dir) return StoreRevision::generation(0);
    return file_store_revision_in(**dir, store_file_names(key));
}

// Missing, unreadable, malformed and expired sessions all come back as none. A caller that must
// tell them apart needs load_session_with_revision.
std::optional<Session> load_session(const path& folder, std::string_view key) {
    auto dir = open_secure_dir(folder, false);
    if (!dir) return std::nullopt;
    auto session = read_session_in(*dir, store_file_names(key));
    if (!session || !is_usable_human_session(*session)) return std::nullopt;
    return std::move(*session);
}

// The metadata must come from the open that preceded the read. If the file is changed in place
// between the two, the kept change time is the older one and still_current answers false.
SessionReading::SessionReading(std::shared_ptr<const SecureDir> folder, std::string file_name,
                               const struct stat& file, Session session)
    : folder_(std::move(folder)),
      file_name_(std::move(file_name)),
      device_(file.st_dev),
      inode_(file.st_ino),
      size_(file.st_size),
      changed_(file.st_ctim),
      session_(std::move(session)) {}

// Decides without reading the file again, so it is cheap to ask often. The clock is consulted on
// each call, which means a reading can turn stale through expiry while the file stays the same.
bool SessionReading::still_current() const {
    if (!is_usable_human_session(session_)) return false;
    struct stat now {};
    if (::fstatat(folder_->fd(), file_name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // The inode alone is not enough, because its number can be reused after a replacement; size
    // and change time cover that. A mere mode change also moves the change time, which costs a
    // fresh read but never keeps stale data.
    return now.st_dev == device_ && now.st_ino == inode_ && now.st_size == size_ &&
           now.st_ctim.tv_sec == changed_.tv_sec && now.st_ctim.tv_nsec == changed_.tv_nsec;
}

std::optional<SessionReading> read_stored_session(const path& folder, std::string_view key) {
    auto dir = open_secure_dir(folder, false);
    if (!dir) return std::nullopt;
    std::string name = store_file_names(key).session;
    // Opens the file directly instead of through read_limited, because the metadata of this very
    // open is needed for the later comparison.
    auto opened = open_checked_file(*dir, name, FileAccess::Read, false, VerifyMode::File);
    if (!opened) return std::nullopt;
    auto bytes = read_open_file(opened->fd, opened->info, kSessionFileLimit);
    if (!bytes) return std::nullopt;
    auto session = parse_session_file(*bytes);
    if (!session || !is_usable_human_session(*session)) return std::nullopt;
    // The reading takes over the folder descriptor, so later checks look the name up in the folder
    // that was read.
    return SessionReading(std::make_shared<const SecureDir>(std::move(*dir)), std::move(name),
                          opened->info, std::move(*session));
}

// Unlike load_session, this reports a malformed or unreadable file as a failure. A well-formed but
// expired session gives no session together with the digest of its file, so the caller can still
// replace exactly that file.
LocalResult<LoadedSession> load_session_with_revision(const path& folder, std::string_view key) {
    auto dir = open_existing_store(folder);
    if (!dir) return local_failure(dir.error());
    if (!*dir) return LoadedSession{std::nullopt, StoreRevision::generation(0)};

    const StoreFileNames names = store_file_names(key);
    auto bytes = read_limited(**dir, names.session, kSessionFileLimit);
    if (!bytes) {
        if (!is_not_found(bytes.error())) return local_failure(bytes.error());
        auto counter = read_generation_in(**dir, names);
        if (!counter) return local_failure(counter.error());
        return LoadedSession{std::nullopt, StoreRevision::generation(*counter)};
    }
    // The session and its revision come from the same bytes, so they always
    // describe one and the same file.
    auto session = parse_session_file(*bytes);
    if (!session) return local_failure(session.error());
    std::optional<Session> usable;
    if (is_usable_human_session(*session)) usable = std::move(*session);
    return LoadedSession{std::move(usable), StoreRevision::digest_of(*bytes)};
}

// ---- writers ---------------------------------------------------------------

LocalResult<bool> write_human_session(const path& folder, std::string_view key,
                                      const Session& session,
                                      const std::optional<StoreRevision>& expected,
                                      StillCurrent still_current) {
    // False means that nothing was written because the store had changed or the callback declined;
    // a failure means that a step went wrong.
    return session_store_detail::write_human_session(folder, key, session, expected, still_current,
                                                     {});
}

LocalResult<void> sign_out_session(const path& folder, std::string_view key,
                                   std::string_view token) {
    return session_store_detail::sign_out_session(folder, key, token, {});
}

namespace session_store_detail {

LocalResult<TemporaryFile> create_temp_file_named(
    const SecureDir& dir, const std::function<std::string(std::size_t attempt)>& next_name) {
    // Creation is exclusive, so an existing name is never opened or overwritten and only leads to
    // the next attempt. Other errors, such as a full disk, end the loop at once, as a new name
    // would not help.
    for (std::size_t attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::string name = next_name(attempt);
        auto file = create_new_file(dir, name);
        if (!file) {
            if (file.error().kind() == ErrorKind::AlreadyExists) continue;
            return local_failure(file.error());
        }
        // No TemporaryFile owns the new name yet, so a failure here has to unlink it by hand.
        auto folder = duplicate_folder_fd(dir);
        if (!folder) {
            (void)::unlinkat(dir.fd(), name.c_str(), 0);
            return local_failure(folder.error());
        }
        // Built before the name is moved into the result.
        path file_path = dir.path() / name;
        return TemporaryFile(std::move(*folder), std::move(*file), std::move(name),
                             std::move(file_path));
    }
    return local_failure(
        LocalError::fixed(LocalErrorText::TooManyTemporaryFiles, dir.path().string()));
}

LocalResult<bool> write_human_session(const path& folder, std::string_view key,
                                      const Session& session,
                                      const std::optional<StoreRevision>& expected,
                                      StillCurrent still_current, const StepObserver& observe) {
    // Signing in may create the folder, while sign-out and the readers leave a missing one
    // missing.
    auto dir = open_secure_dir(folder, true);
    if (!dir) return local_failure(dir.error());
    const StoreFileNames names = store_file_names(key);

    // Held until this function returns, after the temporary file below is
    // gone: the comparison, the callback and the rename all happen under it.
    auto lock = open_locked_file(*dir, names.lock);
    if (!lock) return local_failure(lock.error());

    // Without an expected revision the write is unconditional. With one, the comparison must come
    // after the lock is taken, or another writer could commit between the check and the rename.
    if (expected) {
        auto current = file_store_revision_in(*dir, names);
        if (!current) return local_failure(current.error());
        if (*current != *expected) return false;
    }

    auto staged = stage_content(*dir, session_file_bytes(session));
    if (!staged) return local_failure(staged.error());
    notify(observe, WriteStep::TemporaryFlushed);

    // Asked after the wait for the lock and the slow flush, as close to the rename as possible, so
    // a caller that has lost interest meanwhile can still stop the write. Returning drops the
    // staged file.
    if (!still_current()) return false;
    // Checked this late because the session may have expired while the lock or the disk kept us
    // waiting.
    if (!is_usable_human_session(session)) {
        return local_failure(LocalError::fixed(LocalErrorText::InvalidHumanSession));
    }

    // This is the point of commit: before it readers see the previous state, after it the new
    // session.
    if (auto replaced = staged->replace(names.session); !replaced) {
        return local_failure(replaced.error());
    }
    flush_folder(*dir);
    notify(observe, WriteStep::SessionReplaced);
    return true;
}

LocalResult<void> sign_out_session(const path& folder, std::string_view key, std::string_view token,
                                   const StepObserver& observe) {
    // Not a person's token: nothing of the store can be its session.
    if (!is_person_token(token)) return {};

    auto dir = open_existing_store(folder);
    if (!dir) return local_failure(dir.error());
    if (!*dir) return {};
    const SecureDir& store = **dir;
    const StoreFileNames names = store_file_names(key);

    // The token comparison and the removal must share one lock, or a sign-in landing between them
    // would lose its new session.
    auto lock = open_locked_file(store, names.lock);
    if (!lock) return local_failure(lock.error());

    auto stored = read_session_in(store, names);
    if (!stored) {
        // Already signed out: this succeeds without moving the counter, so repeating a sign-out
        // changes nothing.
        if (is_not_found(stored.error())) return {};
        return local_failure(stored.error());
    }
    // Another session has replaced the caller's, and it stays. Expiry is not looked at, so an
    // expired session with the same token is still removed.
    if (stored->token != token) return {};

    auto counter = read_generation_in(store, names);
    if (!counter) return local_failure(counter.error());
    // Adding 1 to the maximum would wrap to 0 and make a long outdated revision valid again.
    if (*counter == std::numeric_limits<std::uint64_t>::max()) {
        return local_failure(LocalError::fixed(LocalErrorText::GenerationExhausted));
    }

    // The counter moves first: once the file is gone, a commit that still
    // expects the old generation must find the store changed.
    {
        // Take a writer that saw an empty store at generation 4, after which someone signs in and
        // out. The store is empty again but stands at 5, so that writer is refused; without the
        // counter the two empty states would look alike.
        auto staged = stage_content(store, encode_generation(*counter + 1));
        if (!staged) return local_failure(staged.error());
        notify(observe, WriteStep::TemporaryFlushed);
        if (auto replaced = staged->replace(names.generation); !replaced) {
            return local_failure(replaced.error());
        }
    }
    // Flushed before the removal, so that a power loss should not leave the session file gone with
    // the old counter still in place.
    flush_folder(store);
    notify(observe, WriteStep::GenerationReplaced);

    // A file that vanished in the meantime is what sign-out wants. If removal fails otherwise, the
    // session and its digest revision remain; a retry raises the counter again, and the skipped
    // number does no harm.
    if (auto removed = store.remove_file(names.session);
        !removed && !is_not_found(removed.error())) {
        return local_failure(removed.error());
    }
    flush_folder(store);
    return {};
}

}  // namespace session_store_detail

}  // namespace orvek
