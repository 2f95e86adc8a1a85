#pragma once
// Builds the embedded-file pack: every file of a folder (or a named list) compressed with Brotli and laid
// end to end in one blob, with an index sorted by request path.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvella::embed {

struct PackedEntry {
  std::string path;  // request path, "/" separated, starting with "/"
  std::size_t offset = 0;
  std::size_t packedSize = 0;
  std::size_t size = 0;
  bool compressed = true;
};

struct Pack {
  std::string blob;
  std::vector<PackedEntry> entries;  // sorted by path
};

// Every regular file under `root`; hidden files and folders (a leading ".") are left out.
Pack packDirectory(const std::filesystem::path& root, bool compress = true);
// Named files: {request path, file on disk}.
Pack packFiles(const std::vector<std::pair<std::string, std::filesystem::path>>& files, bool compress = true);

// The C++ source that holds the index and pulls the blob file in with .incbin. The blob's digest is written
// into the source so that a compiler cache never serves an object built from an older blob.
std::string renderSource(const Pack& pack, const std::string& symbol, const std::filesystem::path& blobFile);

}  // namespace orvella::embed
