#include "http/origins.hpp"

#include <algorithm>

namespace orvella::http {

namespace {

// Hosts compare without scheme: behind a TLS-terminating proxy the Host header is all we know.
std::string_view hostOf(std::string_view origin) {
  auto p = origin.find("://");
  return p == std::string_view::npos ? origin : origin.substr(p + 3);
}

}  // namespace

bool originListed(std::string_view origin, const std::vector<std::string>& listed) {
  return std::find(listed.begin(), listed.end(), origin) != listed.end();
}

bool originAllowed(std::string_view origin, const Request& req, const std::vector<std::string>& listed,
                   std::string_view publicUrl) {
  if (origin.empty() || origin == "null") return false;
  if (originListed(origin, listed)) return true;
  if (hostOf(publicUrl) == hostOf(origin)) return true;
  auto host = req.header("Host");
  return host && !host->empty() && *host == hostOf(origin);
}

}  // namespace orvella::http
