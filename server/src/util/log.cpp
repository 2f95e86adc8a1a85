#include "util/log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

namespace orvella::log {

namespace {
std::mutex mu;
RepeatFilter filter;

void print(std::string_view level, std::string_view message) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::fprintf(stderr, "%s %.*s %.*s\n", stamp, static_cast<int>(level.size()), level.data(),
               static_cast<int>(message.size()), message.data());
}

void write(const char* level, std::string_view message, bool filtered) {
  std::lock_guard lock(mu);
  if (!filtered) {
    print(level, message);
  } else {
    for (const auto& line : filter.admit(level, message, RepeatFilter::Clock::now())) print(line.level, line.text);
  }
  std::fflush(stderr);
}
}  // namespace

// The access log and the outbox notices are records, one per event, so they are never merged.
void info(std::string_view m) { write("INFO", m, false); }
void warn(std::string_view m) { write("WARN", m, true); }
void error(std::string_view m) { write("ERROR", m, true); }

void RepeatFilter::release(Slot& s, std::vector<Line>& out) {
  if (s.repeats > 0) {
    std::string text = s.text;
    if (s.length > s.text.size()) text += "…";
    out.push_back({s.level, text + " (repeated " + std::to_string(s.repeats) + (s.repeats == 1 ? " more time)" : " more times)")});
  }
  s = Slot{};
}

std::vector<RepeatFilter::Line> RepeatFilter::admit(std::string_view level, std::string_view message,
                                                    Clock::time_point now) {
  std::vector<Line> out;
  for (auto& s : slots_)
    if (s.used && now - s.since >= window_) release(s, out);

  std::uint64_t hash = std::hash<std::string_view>{}(message);
  std::string_view kept = message.substr(0, kKeptChars);
  for (auto& s : slots_) {
    if (s.used && s.hash == hash && s.length == message.size() && s.level == level && s.text == kept) {
      ++s.repeats;
      return out;
    }
  }
  Slot* slot = nullptr;
  for (auto& s : slots_)
    if (!s.used) {
      slot = &s;
      break;
    }
  if (!slot) {
    slot = &slots_[0];
    for (auto& s : slots_)
      if (s.since < slot->since) slot = &s;
    release(*slot, out);
  }
  slot->used = true;
  slot->hash = hash;
  slot->length = message.size();
  slot->level = std::string(level);
  slot->text = std::string(kept);
  slot->since = now;
  slot->repeats = 0;
  out.push_back({std::string(level), std::string(message)});
  return out;
}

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
