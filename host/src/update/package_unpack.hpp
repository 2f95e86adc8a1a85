#pragma once
// Unpacks a release package (a tar archive, optionally gzip- or xz-compressed) into a new folder.
#include <cstdint>
#include <filesystem>
#include <string>

namespace orvella::host {

struct UnpackLimits {
  std::uint64_t maxBytes = 1ull << 30;  // all files together
  std::uint64_t maxEntries = 100000;
};

// Unpacks `archive` into `target` (which must exist and be empty). Refuses, with an empty target left
// behind only by the caller's clean-up, any entry that is absolute, has a `..` part, is a hard link, a
// device or a pipe, or a symbolic link whose target leaves `target`. Empty on success, else why not.
std::string unpackPackage(const std::filesystem::path& archive, const std::filesystem::path& target,
                          const UnpackLimits& limits = {});

}  // namespace orvella::host
