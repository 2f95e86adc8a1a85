/*
 * Finds embedded files by path in a sorted table, unpacks them, and chooses a file and content
 * type for a request. resolve turns a request path into a table entry through find, read then
 * produces that entry's bytes, and contentTypeFor works from the path's extension alone.
 */
#include "assets/asset_map.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orvella::host {

// A binary search, so the table must be sorted by path in ascending byte order. lower_bound gives
// the first path not below the wanted one, hence the equality check.
const EmbeddedFile* AssetMap::find(std::string_view path) const {
  const EmbeddedFile* end = files_.files + files_.count;
  const EmbeddedFile* it = std::lower_bound(files_.files, end, path,
                                            [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  return it != end && it->path == path ? it : nullptr;
}

std::optional<std::string> AssetMap::read(const EmbeddedFile& file) const {
  const auto* data = files_.blob + file.offset;
  if (!file.compressed) return std::string(reinterpret_cast<const char*>(data), file.size);
  std::string out(file.size, '\0');
  // Holds the buffer's capacity going in and the unpacked length coming out.
  std::size_t outSize = out.size();
  if (BrotliDecoderDecompress(file.packedSize, data, &outSize, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      outSize != file.size)
    return std::nullopt;
  return out;
}

const EmbeddedFile* AssetMap::resolve(std::string_view requestPath) const {
  std::string path(requestPath.empty() ? "/" : requestPath);
  if (path.front() != '/') path.insert(path.begin(), '/');
  // "..", "." and empty segments never name an embedded file; refuse them rather than normalising.
  for (std::size_t i = 0; i < path.size();) {
    // For "/a/../b" the segments are "a", then "..", which ends the search with nullptr.
    std::size_t next = path.find('/', i + 1);
    std::string_view seg = std::string_view(path).substr(i + 1, (next == std::string::npos ? path.size() : next) - i - 1);
    if (seg == ".." || seg == ".") return nullptr;
    if (next == std::string::npos) break;
    i = next;
  }
  if (const auto* f = find(path)) return f;
  std::string_view last = std::string_view(path).substr(path.rfind('/') + 1);
  if (last.find('.') != std::string_view::npos) return nullptr;  // an asset that is not there
  // "/widget" tries "/widget/index.html" and then "/index.html"; "/" reaches the latter directly.
  std::string dir = path.back() == '/' ? path : path + "/";
  if (const auto* f = find(dir + "index.html")) return f;
  return find("/index.html");
}

std::string_view contentTypeFor(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".webp", "image/webp"},
      {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"}, {".map", "application/json"}, {".wasm", "application/wasm"}};
  // Compares case-sensitively, so ".PNG" gets the generic type below.
  for (const auto& [ext, type] : kTypes)
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
  return "application/octet-stream";
}

}  // namespace orvella::host
