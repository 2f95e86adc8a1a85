/*
 * Loads the release manifests of one folder into memory, skipping entries it cannot read or does
 * not accept instead of failing.
 */
#include "store/releases_store.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace orvella::store::releases {

namespace fs = std::filesystem;

namespace {
constexpr std::uintmax_t kMaxManifestBytes = 1024 * 1024;
}

std::vector<ManifestFile> readManifestFiles(const std::string& dir) {
  std::vector<ManifestFile> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return out;
  // The error_code form keeps a failed directory read from throwing; what was gathered up to then
  // is still returned.
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const auto& path = it->path();
    if (path.extension() != ".json") continue;
    // symlink_status: a link is not a regular file here, whatever it points at.
    auto st = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(st)) continue;
    // Checked before the content is loaded; a file of exactly 1048576 bytes still passes.
    auto size = fs::file_size(path, ec);
    if (ec || size > kMaxManifestBytes) continue;
    std::ifstream f(path, std::ios::binary);
    if (!f) continue;
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    out.push_back({path.filename().string(), std::move(text)});
  }
  // Directory iteration has no specified order, so sorting makes the result repeatable.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

}  // namespace orvella::store::releases
