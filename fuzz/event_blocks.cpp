// The desktop's reading of the timer stream: whatever the service (or something in between) sends, and
// however the network splits it, the same blocks come out and only an unfinished block stays behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sync/event_blocks.hpp"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

bool complete(std::string_view s) { return s.find("\n\n") != s.npos || s.find("\r\n\r\n") != s.npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t step = 1 + data[0] % 64;
  std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string whole(stream);
  bool changed = orvella::host::takeEventBlocks(whole);
  check(stream.ends_with(whole), "what stays is the end of what came");
  check(!complete(whole), "no finished block stays behind");

  std::string buffer;
  bool changedInPieces = false;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    buffer.append(stream.substr(at, step));
    changedInPieces = orvella::host::takeEventBlocks(buffer) || changedInPieces;
  }
  check(buffer == whole, "the same remainder however the stream is split");
  check(changedInPieces == changed, "the same change however the stream is split");
  return 0;
}
