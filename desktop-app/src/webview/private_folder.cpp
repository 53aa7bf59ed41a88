/*
 * Creates a folder along with its missing parents, then checks that it is a folder of the current
 * user and restricts it to that user.
 */
#include "webview/private_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvek::webview {

std::expected<void, std::string> prepare_private_folder(const std::filesystem::path& path) {
    if (!path.is_absolute()) return std::unexpected("web data folder is not an absolute path");
    std::filesystem::path so_far = "/";
    for (const auto& part : path.relative_path()) {
        if (part.empty()) continue;
        if (part == ".." || part == ".")
            return std::unexpected("web data folder path is not plain");
        so_far /= part;
        // A part that already exists is accepted here; if a plain file stands at the end of the
        // path, the folder check below refuses it.
        if (::mkdir(so_far.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected("cannot create " + so_far.string() + ": " +
                                   std::strerror(errno));
        }
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::unexpected("cannot inspect " + path.string() + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) return std::unexpected(path.string() + " is not a folder");
    if (info.st_uid != ::geteuid())
        return std::unexpected(path.string() + " belongs to another user");
    // The mask includes the set-id and sticky bits, so 0755 and 02700 are both reset to 0700,
    // while an exact 0700 skips the chmod.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        return std::unexpected("cannot restrict " + path.string() + ": " + std::strerror(errno));
    }
    return {};
}

}  // namespace orvek::webview
