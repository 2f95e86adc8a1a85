#pragma once
// Looks up and unpacks embedded files, and decides what a request path of the app scheme is served.
#include <optional>
#include <string>
#include <string_view>

#include "assets/embedded_files.hpp"

namespace orvella::host {

class AssetMap {
 public:
  explicit AssetMap(EmbeddedFiles files) : files_(files) {}

  const EmbeddedFile* find(std::string_view path) const;
  // The file's bytes; nullopt when the stored data does not unpack to the recorded size.
  std::optional<std::string> read(const EmbeddedFile& file) const;
  std::size_t size() const { return files_.count; }

  // What a request path is answered with: the named file; for a route (a path whose last segment has no
  // extension) the route's own shell, else the app shell "/index.html"; nullptr when nothing fits (404).
  const EmbeddedFile* resolve(std::string_view requestPath) const;

 private:
  EmbeddedFiles files_;
};

// The content type for a served path, by extension.
std::string_view contentTypeFor(std::string_view path);

}  // namespace orvella::host
