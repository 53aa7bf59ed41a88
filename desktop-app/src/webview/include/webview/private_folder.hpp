#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace orvek::webview {

// Makes `path` an owner-only folder (mode 0700) owned by the effective user:
// missing folders along the way are created with mode 0700, an existing
// final folder is checked (a real folder, not a link, ours) and tightened.
std::expected<void, std::string> prepare_private_folder(const std::filesystem::path& path);

}  // namespace orvek::webview
