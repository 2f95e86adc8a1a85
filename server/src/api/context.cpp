#include "api/context.hpp"

namespace orvella::api {

std::optional<std::string> workspaceHeader(const http::Request& req) {
  auto h = req.header("X-Workspace-Id");
  if (!h || h->empty()) return std::nullopt;
  return std::string(*h);
}

domain::TimeZone requestTimeZone(const http::Request& req) {
  auto h = req.header("X-Timezone");
  return h ? domain::TimeZone::named(*h) : domain::TimeZone::utc();
}

std::string clientAddress(const http::Request& req, const Settings& settings) {
  if (settings.trustProxy)
    if (auto xff = req.header("X-Forwarded-For"); xff && !xff->empty()) {
      auto comma = xff->find(',');
      std::string first(xff->substr(0, comma));
      while (!first.empty() && first.back() == ' ') first.pop_back();
      while (!first.empty() && first.front() == ' ') first.erase(first.begin());
      if (!first.empty()) return first;
    }
  return req.remoteAddress;
}

std::string sessionCookie(const std::string& token, const Settings& settings) {
  std::string c = std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=2592000";
  if (settings.secureCookies()) c += "; Secure";
  return c;
}

std::string clearedSessionCookie(const Settings& settings) {
  std::string c = std::string(kSessionCookie) + "=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0";
  if (settings.secureCookies()) c += "; Secure";
  return c;
}

}  // namespace orvella::api
