#pragma once
// Bounded HTTP GETs for the updater: the manifest into memory, the package into a file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace orvella::host {

struct DownloadLimits {
  std::uint64_t maxBytes;
  std::chrono::seconds maxTime;
};

// The body of a 2xx answer; throws UpdateError naming the status (with the service's statusMessage when
// it sent one), the network failure, or the exceeded limit. `cancelled` is asked while bytes arrive.
std::string downloadText(const std::string& url, const DownloadLimits& limits, const std::function<bool()>& cancelled);
// The same into `file` (created or truncated). A failed download may leave a partial file behind.
void downloadFile(const std::string& url, const std::filesystem::path& file, const DownloadLimits& limits,
                  const std::function<bool()>& cancelled);

}  // namespace orvella::host
