/*
 * Writes log lines to stderr as text or JSON and masks tokens in request targets. Informational
 * lines go straight from write to print, while warnings and errors first pass through the shared
 * repeat filter, which may hold the line back or put count lines ahead of it. One mutex covers
 * both the filter and the output, so lines of different threads do not mix. The request id is kept
 * per thread; RequestScope sets and restores it, and both formats pick it up from there.
 */
#include "util/log.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/json.hpp>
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
std::atomic<Format> format{Format::text};
// A view, not a copy: the text of the id must stay alive until the scope that set it ends.
thread_local std::string_view currentRequestId;

std::string stamp(bool millis) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[40];
  std::size_t n = std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S", &tm);
  if (millis) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::snprintf(out + n, sizeof out - n, ".%03dZ", static_cast<int>(ms));
  } else {
    std::snprintf(out + n, sizeof out - n, "Z");
  }
  return out;
}

std::string jsonLine(std::string_view level, std::string_view message, boost::json::object extra = {}) {
  boost::json::object o;
  o["time"] = stamp(true);
  o["level"] = level;
  o["message"] = message;
  if (!currentRequestId.empty()) o["request_id"] = currentRequestId;
  // Extra fields go in last, so one with the name of a standard field replaces it.
  for (auto& field : extra) o[field.key()] = std::move(field.value());
  return boost::json::serialize(o);
}

// Called with mu held.
void print(std::string_view level, std::string_view message) {
  if (format.load(std::memory_order_relaxed) == Format::json) {
    std::string line = jsonLine(level, message);
    std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  std::string prefix = currentRequestId.empty() ? std::string() : "[" + std::string(currentRequestId) + "] ";
  std::fprintf(stderr, "%s %.*s %s%.*s\n", stamp(false).c_str(), static_cast<int>(level.size()), level.data(),
               prefix.c_str(), static_cast<int>(message.size()), message.data());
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
void setFormat(Format f) { format.store(f, std::memory_order_relaxed); }

void info(std::string_view m) { write("INFO", m, false); }

void request(const RequestRecord& r) {
  char took[32];
  std::snprintf(took, sizeof took, "%.3f", r.durationMs);
  std::string message = std::string(r.method) + " " + std::string(r.target) + " " + std::to_string(r.status) + " " +
                        took + " ms " + std::string(r.remoteAddress);
  if (format.load(std::memory_order_relaxed) == Format::json) {
    boost::json::object extra;
    extra["method"] = r.method;
    extra["target"] = r.target;
    extra["route"] = r.route;
    extra["status"] = r.status;
    extra["duration_ms"] = r.durationMs;
    extra["remote_address"] = r.remoteAddress;
    std::string line = jsonLine("INFO", message, std::move(extra));
    std::lock_guard lock(mu);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return;
  }
  write("INFO", message, false);
}

// Scopes nest: each one remembers the id it displaced and puts it back, so they must end on the
// same thread in reverse order of creation.
RequestScope::RequestScope(std::string_view requestId) : previous_(currentRequestId) { currentRequestId = requestId; }
RequestScope::~RequestScope() { currentRequestId = previous_; }
void warn(std::string_view m) { write("WARN", m, true); }
void error(std::string_view m) { write("ERROR", m, true); }

// Frees the slot, adding a count line only if something was held back. The first occurrence was
// already written, so four identical messages end as "(repeated 3 more times)".
void RepeatFilter::release(Slot& s, std::vector<Line>& out) {
  if (s.repeats > 0) {
    std::string text = s.text;
    if (s.length > s.text.size()) text += "…";
    out.push_back({s.level, text + " (repeated " + std::to_string(s.repeats) + (s.repeats == 1 ? " more time)" : " more times)")});
  }
  s = Slot{};
}

// The window starts at the first occurrence and repeats do not extend it. With the default of 10
// seconds, a message at 0, 3 and 9 is written once; when it comes again at 10, the first loop
// emits "(repeated 2 more times)" and the message is then written as new.
std::vector<RepeatFilter::Line> RepeatFilter::admit(std::string_view level, std::string_view message,
                                                    Clock::time_point now) {
  std::vector<Line> out;
  for (auto& s : slots_)
    if (s.used && now - s.since >= window_) release(s, out);

  std::uint64_t hash = std::hash<std::string_view>{}(message);
  std::string_view kept = message.substr(0, kKeptChars);
  for (auto& s : slots_) {
    // Only the first 512 characters are kept, so the hash and length of the whole message tell
    // apart long ones that differ later on.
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
  // All slots are taken by running windows: the one that started first gives way, and its count
  // line comes before the new message.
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

namespace {

// Paths whose next segment is a secret: an invitation's link (the web app's page) and the API route that
// page reads. The words beside the token under the same prefix name routes and stay readable.
struct SecretSegment {
  std::string_view prefix;
  std::array<std::string_view, 2> routeWords;
};
constexpr SecretSegment kSecretSegments[] = {
    {"/api/invitations/", {"accept", "decline"}},
    {"/invite/", {}},
};

// A masked path keeps what follows the token: "/invite/abc/x" becomes "/invite/[redacted]/x". An
// empty segment or a route word leaves the loop, and the path is copied unchanged.
void redactPath(std::string_view path, std::string& out) {
  for (const auto& s : kSecretSegments) {
    if (path.substr(0, s.prefix.size()) != s.prefix) continue;
    std::string_view rest = path.substr(s.prefix.size());
    auto end = rest.find('/');
    std::string_view segment = rest.substr(0, end);
    if (segment.empty() || std::find(s.routeWords.begin(), s.routeWords.end(), segment) != s.routeWords.end())
      break;
    out.append(s.prefix).append("[redacted]");
    if (end != std::string_view::npos) out.append(rest.substr(end));
    return;
  }
  out.append(path);
}

}  // namespace

std::string redactTarget(std::string_view target) {
  auto q = target.find('?');
  std::string out;
  redactPath(target.substr(0, q), out);
  if (q == std::string_view::npos) return out;
  out += '?';
  std::string_view rest = target.substr(q + 1);
  bool first = true;
  // "?token=abc&x=1" comes out as "?token=[redacted]&x=1". The separators depend on the first
  // flag, not on what was written, so empty pairs in the middle keep theirs; a single ampersand at
  // the very end is dropped.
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
