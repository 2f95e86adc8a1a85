/*
 * Reads from a request what handlers need besides the body, namely workspace, time zone and client
 * address, and builds the session cookie's header values.
 */
#include "api/context.hpp"

#include <string_view>
#include <vector>

namespace orvella::api {

std::optional<std::string> workspaceHeader(const http::Request& req) {
  auto h = req.header("X-Workspace-Id");
  if (!h || h->empty()) return std::nullopt;
  return std::string(*h);
}

// Without the header, times are taken as UTC.
domain::TimeZone requestTimeZone(const http::Request& req) {
  auto h = req.header("X-Timezone");
  return h ? domain::TimeZone::named(*h) : domain::TimeZone::utc();
}

std::string clientAddress(const http::Request& req, const Settings& settings) {
  // Also keeps a negative setting from becoming a huge number in the cast below.
  if (settings.trustedProxies <= 0) return req.remoteAddress;
  // A proxy may add a header line of its own instead of appending to the first: the lines read as one list.
  std::vector<std::string_view> hops;
  for (const auto& [name, value] : req.headers) {
    if (!http::iequals(name, "X-Forwarded-For")) continue;
    std::string_view rest = value;
    // Empty entries are kept, because dropping one would shift the count from the end.
    for (;;) {
      auto comma = rest.find(',');
      std::string_view hop = rest.substr(0, comma);
      while (!hop.empty() && (hop.front() == ' ' || hop.front() == '\t')) hop.remove_prefix(1);
      while (!hop.empty() && (hop.back() == ' ' || hop.back() == '\t')) hop.remove_suffix(1);
      hops.push_back(hop);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (hops.empty()) return req.remoteAddress;
  auto trusted = static_cast<std::size_t>(settings.trustedProxies);
  // With two trusted proxies, the list a, b, c gives index 3 - 2 = 1, so b; the single entry a
  // gives a.
  std::string_view client = hops.size() >= trusted ? hops[hops.size() - trusted] : hops.front();
  return client.empty() ? req.remoteAddress : std::string(client);
}

std::string sessionCookie(const std::string& token, const Settings& settings) {
  // 2592000 seconds are 30 days.
  std::string c = std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=2592000";
  if (settings.secureCookies()) c += "; Secure";
  return c;
}

std::string clearedSessionCookie(const Settings& settings) {
  // Name and path must match those of sessionCookie, or the browser would keep the old cookie;
  // Max-Age=0 makes it expire at once.
  std::string c = std::string(kSessionCookie) + "=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0";
  if (settings.secureCookies()) c += "; Secure";
  return c;
}

}  // namespace orvella::api
