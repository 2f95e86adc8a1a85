#include "util/log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace orvella::log {

namespace {
std::mutex mu;

void write(const char* level, std::string_view message) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::lock_guard lock(mu);
  std::fprintf(stderr, "%s %s %.*s\n", stamp, level, static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}
}  // namespace

void info(std::string_view m) { write("INFO", m); }
void warn(std::string_view m) { write("WARN", m); }
void error(std::string_view m) { write("ERROR", m); }

std::string redactTarget(std::string_view target) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, q + 1));
  std::string_view rest = target.substr(q + 1);
  bool first = true;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    auto eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    if (!first) out += '&';
    first = false;
    if (eq != std::string_view::npos && (key == "token" || key == "access_token"))
      out.append(key).append("=[redacted]");
    else
      out.append(pair);
  }
  return out;
}

}  // namespace orvella::log
