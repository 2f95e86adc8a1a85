#include "http/transfer_coding.hpp"

#include <boost/beast/core/string.hpp>

namespace orvella::http {

namespace {
std::string_view trimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

std::optional<std::string> refuseTransferCoding(std::span<const std::string_view> transferEncodings,
                                                bool hasContentLength, unsigned version) {
  if (transferEncodings.empty()) return std::nullopt;
  // HTTP/1.0 has no transfer codings; a 1.0 peer or proxy would read the body by Content-Length or to the end.
  if (version < 11) return "Transfer-Encoding is not allowed in an HTTP/1.0 request";
  if (hasContentLength) return "A request must not carry both Transfer-Encoding and Content-Length";
  // Exactly one field holding exactly one coding: a list ("chunked, chunked") or a second field line is the
  // same list per HTTP's field rules.
  if (transferEncodings.size() != 1 || !boost::beast::iequals(trimOws(transferEncodings.front()), "chunked"))
    return "Unsupported Transfer-Encoding: only a single 'chunked' is accepted";
  return std::nullopt;
}

}  // namespace orvella::http
