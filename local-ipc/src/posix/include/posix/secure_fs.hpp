#pragma once

// Owner-only folders and files. Nothing on disk that another account could
// have made or changed is trusted: folders are walked one component at a
// time from "/" without following links, each step relative to the folder
// descriptor already held, and every folder and file must belong to the
// effective user and grant nobody else any access.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "posix/local_error.hpp"
#include "posix/unique_fd.hpp"

namespace orvek {

// Modes given to everything this library creates.
inline constexpr mode_t kOwnerOnlyFolderMode = 0700;
inline constexpr mode_t kOwnerOnlyFileMode = 0600;

// The user a process runs as: its effective uid and the uid in decimal.
struct UserSid {
    uid_t uid = 0;
    std::string sid_string;

    friend bool operator==(const UserSid& a, const UserSid& b) noexcept { return a.uid == b.uid; }
};

// The user of this process (its effective uid). Never fails.
UserSid current_user_sid();
// The user record of any uid (for a peer known by its credentials).
UserSid user_sid_of(uid_t uid);

// The rule set of `verify_owner_and_dacl`.
enum class VerifyMode : std::uint8_t {
    Folder,  // a folder
    Pipe,    // a Unix socket file
    File,    // a regular file with exactly one link
};

// Checks an open descriptor with fstat: the owner must be `user` (else
// "unexpected local file or pipe owner"), the mode must grant group and
// others nothing and the type must fit `mode` (else "unsafe local IPC state
// or peer"). An fstat failure is its errno.
LocalResult<void> verify_owner_and_dacl(const UserSid& user, int fd, VerifyMode mode);
// The same checks on what one fstat already gave, for callers that need the
// metadata themselves and should not ask for it twice.
LocalResult<void> verify_owner_and_dacl(const UserSid& user, const struct stat& info,
                                        VerifyMode mode);

// True when `name` can be one component of a path: not empty, no NUL, "/"
// or ":", and not ending in a blank or a ".".
bool is_plain_name(std::string_view name) noexcept;

// The components of an absolute path below "/" as plain names ("." dropped,
// repeated slashes counted as one). Fails with "unsafe local IPC state or
// peer" on a relative path, a NUL byte, "..", a name that fails
// `is_plain_name`, or when no component remains ("/" itself).
LocalResult<std::vector<std::string>> checked_components(std::string_view absolute_path);

// A folder opened by the secure walk. It holds a descriptor of every folder
// on its path (the last one is the target, opened for reading) and every
// operation inside it goes through the target's descriptor, so it keeps
// reaching the folder that was checked even if its path is renamed.
class SecureDir {
  public:
    SecureDir(SecureDir&&) noexcept = default;
    SecureDir& operator=(SecureDir&&) noexcept = default;
    SecureDir(const SecureDir&) = delete;
    SecureDir& operator=(const SecureDir&) = delete;
    ~SecureDir() = default;

    // The target folder's descriptor (O_RDONLY | O_DIRECTORY | O_CLOEXEC).
    int fd() const noexcept { return folders_.back().get(); }
    // The absolute path the walk went through, normalised.
    const std::filesystem::path& path() const noexcept { return path_; }
    // The folder's identity on its file system.
    dev_t device() const noexcept { return device_; }
    ino_t inode() const noexcept { return inode_; }
    // The user the folder was checked against (this process's user).
    const UserSid& user() const noexcept { return user_; }

    // Moves the file `from` over `to` inside this folder (renameat), replacing
    // an existing `to`. Both must be plain names.
    LocalResult<void> replace_file(std::string_view from, std::string_view to) const;
    // Deletes the file `name` inside this folder (unlinkat).
    LocalResult<void> remove_file(std::string_view name) const;
    // Flushes the folder itself, so a replace or delete survives a crash.
    LocalResult<void> sync() const;

    // Whether the folder is still the one the walk checked, for a caller
    // that keeps it between uses: its descriptor still passes the Folder
    // checks (owner, mode, type) with the same device and inode, and the
    // path, looked up afresh without following a final link, still leads to
    // a folder with that device and inode. A failure is the refusal or the
    // errno; the caller then walks again.
    LocalResult<void> recheck() const;

  private:
    friend LocalResult<SecureDir> open_secure_dir(const std::filesystem::path&, bool);
    SecureDir(std::vector<UniqueFd> folders, std::filesystem::path path, dev_t device, ino_t inode,
              UserSid user)
        : folders_(std::move(folders)),
          path_(std::move(path)),
          device_(device),
          inode_(inode),
          user_(std::move(user)) {}

    std::vector<UniqueFd> folders_;
    std::filesystem::path path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    UserSid user_;
};

// The secure walk. `folder` must be absolute; each component is opened
// relative to its parent without following links. With `create`, missing
// folders are made with mode 0700 (a folder someone else made meanwhile is
// used as found, under the same checks). The target folder must pass
// `verify_owner_and_dacl` in Folder mode and lie on a file system that
// enforces ownership. Refusals are "unsafe local IPC state or peer" or
// "unexpected local file or pipe owner"; a missing folder without `create`
// is the errno ENOENT (kind not found).
LocalResult<SecureDir> open_secure_dir(const std::filesystem::path& folder, bool create);

enum class FileAccess : std::uint8_t { Read, ReadWrite };

// Opens the file `name` (only its last component counts) inside `dir`
// without following a link and without blocking on a FIFO. With `create`
// the file must not exist yet (EEXIST, kind already exists) and is made
// with mode 0600. The result must be a regular file with one link and pass
// `verify_owner_and_dacl` in `mode` against the folder's user; a file that
// fails these checks after being created stays on disk.
LocalResult<UniqueFd> open_secure_file(const SecureDir& dir, std::string_view name,
                                       FileAccess access, bool create, VerifyMode mode);

// A file opened by `open_checked_file`, with the metadata it was checked on.
struct CheckedFile {
    UniqueFd fd;
    struct stat info {};
};

// `open_secure_file`, also giving the fstat the checks were made on (taken
// once the file was open, so it describes exactly the file read from).
LocalResult<CheckedFile> open_checked_file(const SecureDir& dir, std::string_view name,
                                           FileAccess access, bool create, VerifyMode mode);

// Opens an existing file for reading; its parent folder is walked without
// creating anything and held only for the call.
LocalResult<UniqueFd> open_existing_file(const std::filesystem::path& file);
LocalResult<UniqueFd> open_existing_file(const SecureDir& dir, std::string_view name);

// Creates a new file for reading and writing (fails with kind already
// exists when the name is taken); its parent is walked as above.
LocalResult<UniqueFd> create_new_file(const std::filesystem::path& file);
LocalResult<UniqueFd> create_new_file(const SecureDir& dir, std::string_view name);

// Opens (creating when missing) the lock file `name` in `dir` for reading
// and writing and takes an exclusive flock on it, waiting as long as it
// takes. After the lock is granted the name is checked to still lead to the
// locked file; if it was replaced meanwhile the open starts over. The lock
// lasts until the descriptor is closed; it is never inherited by programs
// this process starts (O_CLOEXEC).
LocalResult<UniqueFd> open_locked_file(const SecureDir& dir, std::string_view name);

}  // namespace orvek
