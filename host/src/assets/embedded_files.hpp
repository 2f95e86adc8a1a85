#pragma once
// Files compiled into the executable by orvella-embed (host/tools): one blob and an index sorted by path.
#include <cstddef>

namespace orvella::host {

struct EmbeddedFile {
  const char* path;
  std::size_t offset;
  std::size_t packedSize;
  std::size_t size;
  bool compressed;  // Brotli; raw files are stored as they are
};

struct EmbeddedFiles {
  const unsigned char* blob;
  const EmbeddedFile* files;
  std::size_t count;
};

namespace generated {
EmbeddedFiles uiFiles();    // the web UI build
EmbeddedFiles iconFiles();  // the application icon and its running variant
}  // namespace generated

}  // namespace orvella::host
