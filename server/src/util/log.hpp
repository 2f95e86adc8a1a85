#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::log {

// text: "<time> <LEVEL> <message>" lines; json: one object a line with the fields time, level, message and,
// for lines written while a request is handled, request_id (and the access log's route, status, duration_ms).
enum class Format { text, json };
void setFormat(Format format);

void info(std::string_view message);
// Warnings and errors pass through a RepeatFilter: a failure that repeats thousands of times a second
// (a full descriptor table, an unreachable database) writes a line and a count, not gigabytes.
void warn(std::string_view message);
void error(std::string_view message);

// One answered request (the access log). The target must already be redacted.
struct RequestRecord {
  std::string_view method;
  std::string_view target;
  std::string_view route;  // the route pattern, empty when no route took it
  int status = 0;
  double durationMs = 0;
  std::string_view remoteAddress;
};
void request(const RequestRecord& r);

// Lines written on this thread while it lives carry the request id.
class RequestScope {
 public:
  explicit RequestScope(std::string_view requestId);
  ~RequestScope();
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

 private:
  std::string_view previous_;
};

// A request target with secrets (the stream's token query, reset and confirmation tokens, invitation tokens in
// the path) masked, fit for a log line.
std::string redactTarget(std::string_view target);

// Lets the first of a run of identical messages through, counts the repeats within `window`, and reports
// the count once the window has passed. It remembers a few messages only, so memory stays fixed however
// varied the input; a message pushed out early has its count reported at once.
class RepeatFilter {
 public:
  using Clock = std::chrono::steady_clock;
  struct Line {
    std::string level;
    std::string text;
  };

  explicit RepeatFilter(Clock::duration window = std::chrono::seconds(10)) : window_(window) {}
  // The lines to write now, in order: counts of earlier messages whose window ended, then this message
  // unless it repeats one within its window.
  std::vector<Line> admit(std::string_view level, std::string_view message, Clock::time_point now);

 private:
  static constexpr std::size_t kSlots = 8;
  static constexpr std::size_t kKeptChars = 512;
  struct Slot {
    bool used = false;
    std::uint64_t hash = 0;
    std::size_t length = 0;
    std::string level;
    std::string text;  // the first kKeptChars of the message, for its count line
    Clock::time_point since{};
    std::uint64_t repeats = 0;
  };
  static void release(Slot& s, std::vector<Line>& out);

  Clock::duration window_;
  std::array<Slot, kSlots> slots_{};
};

}  // namespace orvella::log
