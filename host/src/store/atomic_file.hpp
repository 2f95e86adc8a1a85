#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace orvella::host {

// Replaces `path` with `data` as a whole: a 0600 temp file in the same folder, fsync, rename, fsync of the
// folder. A crash leaves either the old or the new file, never a torn one. False on any failure.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& data);

// The file's bytes; nullopt when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

}  // namespace orvella::host
