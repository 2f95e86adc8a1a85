/*
 * Cuts complete event blocks off the front of a receive buffer and tells whether one of them was
 * more than a ping.
 */
#include "sync/event_blocks.hpp"

#include <string_view>

namespace orvella::host {

namespace {

std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// One matching event line is enough. Blocks without an event line, such as a bare comment, are not
// pings and so count as changes.
bool isPing(std::string_view block) {
  while (!block.empty()) {
    std::size_t nl = block.find('\n');
    std::string_view line = block.substr(0, nl);
    if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos) line.remove_suffix(1);
    if (line.starts_with("event:") && trim(line.substr(6)) == "ping") return true;
    if (nl == std::string_view::npos) break;
    block.remove_prefix(nl + 1);
  }
  return false;
}

}  // namespace

bool takeEventBlocks(std::string& buffer) {
  bool change = false;
  std::size_t start = 0;
  for (;;) {
    std::string_view rest = std::string_view(buffer).substr(start);
    std::size_t lf = rest.find("\n\n");
    std::size_t crlf = rest.find("\r\n\r\n");
    if (lf == std::string_view::npos && crlf == std::string_view::npos) break;
    // The earlier separator wins. In "event: ping\n\ndata: x\r\n\r\n" the first block ends at 13
    // and the second, 11 bytes long, reports the change.
    std::size_t end = (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) ? crlf + 4 : lf + 2;
    if (!isPing(rest.substr(0, end))) change = true;
    start += end;
  }
  buffer.erase(0, start);
  return change;
}

}  // namespace orvella::host
