#include "posix/secure_fs.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/file_system_check.hpp"

namespace orvek {
namespace {

// How often `open_locked_file` starts over when the name it locked was
// replaced while it waited. Lock files are never replaced by this program,
// so reaching this means someone keeps swapping them.
constexpr int kLockReopenAttempts = 64;

LocalResult<struct stat> stat_of(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return local_failure(LocalError::last_os_error());
    return info;
}

// Splits a path text into its names, dropping empty and "." components.
std::vector<std::string_view> split_names(std::string_view text) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view name = text.substr(start, end - start);
        if (!name.empty() && name != ".") names.push_back(name);
        start = end + 1;
    }
    return names;
}

// The last name of `name` (a plain name or a path ending in one).
LocalResult<std::string> final_component(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return local_failure(LocalError::unsafe());
    const auto names = split_names(name);
    if (names.empty() || names.back() == ".." || !is_plain_name(names.back())) {
        return local_failure(LocalError::unsafe());
    }
    return std::string(names.back());
}

// An open that refused a link or a non-folder is a refusal of this layer,
// not an OS failure the caller should retry or report as missing.
LocalError walk_open_error(int error_number) {
    if (error_number == ENOTDIR || error_number == ELOOP) return LocalError::unsafe();
    return LocalError::from_errno(error_number);
}

int open_folder_path(int parent, const std::string& name) {
    return ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens one component of the walk, creating it when asked and missing.
LocalResult<UniqueFd> open_walk_step(int parent, const std::string& name, const UserSid& user,
                                     bool create) {
    UniqueFd folder(open_folder_path(parent, name));
    if (folder) return folder;
    const int open_error = errno;
    if (!create || open_error != ENOENT) return local_failure(walk_open_error(open_error));

    bool made_here = true;
    if (::mkdirat(parent, name.c_str(), kOwnerOnlyFolderMode) != 0) {
        if (errno != EEXIST) return local_failure(LocalError::last_os_error());
        // Someone made it between our open and mkdirat: use it as found.
        made_here = false;
    }
    folder.reset(open_folder_path(parent, name));
    if (!folder) return local_failure(walk_open_error(errno));
    if (made_here) {
        // mkdirat's mode passes through the umask; set the exact mode, but only
        // on a folder that is really ours (it may have been swapped meanwhile).
        auto info = stat_of(folder.get());
        if (!info) return local_failure(info.error());
        if (info->st_uid == user.uid) {
            UniqueFd readable(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!readable) return local_failure(LocalError::last_os_error());
            if (::fchmod(readable.get(), kOwnerOnlyFolderMode) != 0) {
                return local_failure(LocalError::last_os_error());
            }
        }
    }
    return folder;
}

bool same_inode(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

LocalResult<UniqueFd> open_file_in(const std::filesystem::path& file, FileAccess access,
                                   bool create) {
    const std::filesystem::path parent = file.parent_path();
    const std::filesystem::path name = file.filename();
    if (parent.empty() || name.empty()) return local_failure(LocalError::unsafe());
    auto dir = open_secure_dir(parent, false);
    if (!dir) return local_failure(dir.error());
    return open_secure_file(*dir, name.native(), access, create, VerifyMode::File);
}

}  // namespace

UserSid user_sid_of(uid_t uid) { return UserSid{uid, std::to_string(uid)}; }

UserSid current_user_sid() { return user_sid_of(::geteuid()); }

LocalResult<void> verify_owner_and_dacl(const UserSid& user, int fd, VerifyMode mode) {
    auto info = stat_of(fd);
    if (!info) return local_failure(info.error());
    return verify_owner_and_dacl(user, *info, mode);
}

LocalResult<void> verify_owner_and_dacl(const UserSid& user, const struct stat& info,
                                        VerifyMode mode) {
    if (info.st_uid != user.uid) return local_failure(LocalError::unexpected_owner());
    if ((info.st_mode & 077) != 0) return local_failure(LocalError::unsafe());
    bool right_type = false;
    switch (mode) {
        case VerifyMode::Folder:
            right_type = S_ISDIR(info.st_mode);
            break;
        case VerifyMode::Pipe:
            right_type = S_ISSOCK(info.st_mode);
            break;
        case VerifyMode::File:
            // A second link is refused. No link at all means the file was
            // replaced or deleted after it was opened (readers take no lock and
            // then read the old content whole), which is not a refusal.
            right_type = S_ISREG(info.st_mode) && info.st_nlink <= 1;
            break;
    }
    if (!right_type) return local_failure(LocalError::unsafe());
    return {};
}

bool is_plain_name(std::string_view name) noexcept {
    if (name.empty()) return false;
    if (name.back() == ' ' || name.back() == '.') return false;
    return name.find_first_of(std::string_view("\0/:", 3)) == std::string_view::npos;
}

LocalResult<std::vector<std::string>> checked_components(std::string_view absolute_path) {
    if (absolute_path.empty() || absolute_path.front() != '/' ||
        absolute_path.find('\0') != std::string_view::npos) {
        return local_failure(LocalError::unsafe());
    }
    std::vector<std::string> components;
    for (std::string_view name : split_names(absolute_path)) {
        if (name == ".." || !is_plain_name(name)) return local_failure(LocalError::unsafe());
        components.emplace_back(name);
    }
    if (components.empty()) return local_failure(LocalError::unsafe());
    return components;
}

LocalResult<SecureDir> open_secure_dir(const std::filesystem::path& folder, bool create) {
    UserSid user = current_user_sid();
    auto components = checked_components(folder.native());
    if (!components) return local_failure(components.error());

    UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) return local_failure(LocalError::last_os_error());

    std::vector<UniqueFd> folders;
    folders.reserve(components->size());
    std::filesystem::path walked("/");
    for (std::size_t i = 0; i < components->size(); ++i) {
        const std::string& name = (*components)[i];
        const int parent = folders.empty() ? root.get() : folders.back().get();
        auto step = open_walk_step(parent, name, user, create);
        if (!step) return local_failure(step.error());
        walked /= name;
        folders.push_back(std::move(*step));
    }

    // Owner, mode and file system are checked on the target alone; the
    // folders above it only had to be real folders.
    const int target_path = folders.back().get();
    auto path_info = stat_of(target_path);
    if (!path_info) return local_failure(path_info.error());
    auto verified = verify_owner_and_dacl(user, *path_info, VerifyMode::Folder);
    if (!verified) return local_failure(verified.error());

    // The target is reopened for reading (listing, fsync) only after its
    // owner was checked, so a foreign folder is refused for its owner rather
    // than for the access its mode denies.
    UniqueFd target(::openat(target_path, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target) return local_failure(LocalError::last_os_error());
    auto target_info = stat_of(target.get());
    if (!target_info) return local_failure(target_info.error());
    if (!same_inode(*path_info, *target_info)) return local_failure(LocalError::unsafe());
    auto file_system = verify_file_system(target.get());
    if (!file_system) return local_failure(file_system.error());
    folders.back() = std::move(target);

    return SecureDir(std::move(folders), std::move(walked), target_info->st_dev,
                     target_info->st_ino, std::move(user));
}

LocalResult<void> SecureDir::replace_file(std::string_view from, std::string_view to) const {
    if (!is_plain_name(from) || !is_plain_name(to)) return local_failure(LocalError::unsafe());
    const std::string from_name(from);
    const std::string to_name(to);
    if (::renameat(fd(), from_name.c_str(), fd(), to_name.c_str()) != 0) {
        return local_failure(LocalError::last_os_error());
    }
    return {};
}

LocalResult<void> SecureDir::remove_file(std::string_view name) const {
    if (!is_plain_name(name)) return local_failure(LocalError::unsafe());
    const std::string file_name(name);
    if (::unlinkat(fd(), file_name.c_str(), 0) != 0)
        return local_failure(LocalError::last_os_error());
    return {};
}

LocalResult<void> SecureDir::sync() const {
    if (::fsync(fd()) != 0) return local_failure(LocalError::last_os_error());
    return {};
}

LocalResult<void> SecureDir::recheck() const {
    auto held = stat_of(fd());
    if (!held) return local_failure(held.error());
    auto verified = verify_owner_and_dacl(user_, *held, VerifyMode::Folder);
    if (!verified) return local_failure(verified.error());
    if (held->st_dev != device_ || held->st_ino != inode_) {
        return local_failure(LocalError::unsafe());
    }
    // Not following a final link: a link put in the folder's place is a
    // change, even one that leads back to the same folder.
    struct stat named {};
    if (::fstatat(AT_FDCWD, path_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        return local_failure(LocalError::last_os_error());
    }
    if (!S_ISDIR(named.st_mode) || !same_inode(*held, named)) {
        return local_failure(LocalError::unsafe());
    }
    return {};
}

LocalResult<CheckedFile> open_checked_file(const SecureDir& dir, std::string_view name,
                                           FileAccess access, bool create, VerifyMode mode) {
    auto file_name = final_component(name);
    if (!file_name) return local_failure(file_name.error());

    // O_NONBLOCK: opening a FIFO planted here must not wait for a writer.
    int flags = (access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK |
                O_NOCTTY | O_CLOEXEC;
    if (create) flags |= O_CREAT | O_EXCL;
    UniqueFd file(::openat(dir.fd(), file_name->c_str(), flags, kOwnerOnlyFileMode));
    if (!file) {
        const int open_error = errno;
        // A link (ELOOP), a folder (EISDIR) or a socket (ENXIO) in place of the
        // file is a refusal, not a missing or busy file.
        if (open_error == ELOOP || open_error == EISDIR || open_error == ENXIO) {
            return local_failure(LocalError::unsafe());
        }
        return local_failure(LocalError::from_errno(open_error));
    }
    if (create && ::fchmod(file.get(), kOwnerOnlyFileMode) != 0) {
        return local_failure(LocalError::last_os_error());
    }

    auto info = stat_of(file.get());
    if (!info) return local_failure(info.error());
    if (!S_ISREG(info->st_mode) || info->st_nlink > 1) return local_failure(LocalError::unsafe());
    auto verified = verify_owner_and_dacl(dir.user(), *info, mode);
    if (!verified) return local_failure(verified.error());

    // Regular files ignore O_NONBLOCK, but the caller should get a plain one.
    // Of the flags F_SETFL changes, the open above set O_NONBLOCK alone.
    if (::fcntl(file.get(), F_SETFL, 0) != 0) return local_failure(LocalError::last_os_error());
    return CheckedFile{std::move(file), *info};
}

LocalResult<UniqueFd> open_secure_file(const SecureDir& dir, std::string_view name,
                                       FileAccess access, bool create, VerifyMode mode) {
    auto opened = open_checked_file(dir, name, access, create, mode);
    if (!opened) return local_failure(opened.error());
    return std::move(opened->fd);
}

LocalResult<UniqueFd> open_existing_file(const std::filesystem::path& file) {
    return open_file_in(file, FileAccess::Read, false);
}

LocalResult<UniqueFd> open_existing_file(const SecureDir& dir, std::string_view name) {
    return open_secure_file(dir, name, FileAccess::Read, false, VerifyMode::File);
}

LocalResult<UniqueFd> create_new_file(const std::filesystem::path& file) {
    return open_file_in(file, FileAccess::ReadWrite, true);
}

LocalResult<UniqueFd> create_new_file(const SecureDir& dir, std::string_view name) {
    return open_secure_file(dir, name, FileAccess::ReadWrite, true, VerifyMode::File);
}

LocalResult<UniqueFd> open_locked_file(const SecureDir& dir, std::string_view name) {
    auto file_name = final_component(name);
    if (!file_name) return local_failure(file_name.error());

    for (int attempt = 0; attempt < kLockReopenAttempts; ++attempt) {
        auto file =
            open_secure_file(dir, *file_name, FileAccess::ReadWrite, true, VerifyMode::File);
        if (!file && file.error().kind() == ErrorKind::AlreadyExists) {
            file =
                open_secure_file(dir, *file_name, FileAccess::ReadWrite, false, VerifyMode::File);
        }
        if (!file) return local_failure(file.error());

        // flock, not fcntl locks: fcntl locks belong to the process, so two
        // threads of ours would both get one.
        while (::flock(file->get(), LOCK_EX) != 0) {
            if (errno != EINTR) return local_failure(LocalError::last_os_error());
        }

        // While we waited the name may have been unlinked or pointed at another
        // file; a lock on an orphaned inode excludes nobody, so start over.
        auto locked = stat_of(file->get());
        if (!locked) return local_failure(locked.error());
        struct stat named {};
        if (::fstatat(dir.fd(), file_name->c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return local_failure(LocalError::last_os_error());
        }
        if (same_inode(*locked, named) && locked->st_nlink == 1) return std::move(*file);
    }
    return local_failure(LocalError::unsafe());
}

}  // namespace orvek
