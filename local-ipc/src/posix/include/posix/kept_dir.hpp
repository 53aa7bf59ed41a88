#pragma once

// A secure folder kept open between uses, so that a folder used for every
// request is walked once and afterwards only rechecked.

#include <filesystem>
#include <memory>
#include <mutex>

#include "posix/local_error.hpp"
#include "posix/secure_fs.hpp"

namespace orvek {

// Holds the last folder `open` walked to. Safe to use from any number of
// threads at once; a folder handed out stays open for as long as its holder
// keeps it, even after it was replaced here.
class KeptSecureDir {
  public:
    // The folder `path` (nothing created): the kept one when it was opened
    // for this same path and still passes `SecureDir::recheck`; otherwise a
    // new walk (`open_secure_dir`), which is kept when it succeeds. After a
    // failure nothing is kept, so the next call walks again.
    LocalResult<std::shared_ptr<const SecureDir>> open(const std::filesystem::path& path);

  private:
    std::mutex mutex_;
    std::filesystem::path kept_path_;
    std::shared_ptr<const SecureDir> kept_;
};

}  // namespace orvek
