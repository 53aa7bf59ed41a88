/*
 * Keeps the last opened folder under a mutex and hands it out again while its path and recheck
 * still match; a failed walk leaves nothing kept.
 */
#include "posix/kept_dir.hpp"

#include <utility>

namespace orvek {

LocalResult<std::shared_ptr<const SecureDir>> KeptSecureDir::open(
    const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    if (kept_ && kept_path_ == path && kept_->recheck()) return kept_;
    kept_.reset();
    auto walked = open_secure_dir(path, /*create=*/false);
    if (!walked) return local_failure(std::move(walked.error()));
    kept_ = std::make_shared<const SecureDir>(std::move(*walked));
    kept_path_ = path;
    return kept_;
}

}  // namespace orvek
