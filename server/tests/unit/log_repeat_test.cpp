#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/log.hpp"

using orvella::log::RepeatFilter;
using namespace std::chrono_literals;

namespace {
// The filter's output for one message at `at` (ms from the start), as "LEVEL text" lines.
struct Step {
  int at;
  const char* level;
  std::string message;
  std::vector<std::string> expected;
};

void play(RepeatFilter& f, const std::vector<Step>& steps) {
  auto t0 = RepeatFilter::Clock::time_point{} + 1h;
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.at) + " ms: " + s.message);
    std::vector<std::string> got;
    for (auto& l : f.admit(s.level, s.message, t0 + std::chrono::milliseconds(s.at))) got.push_back(l.level + " " + l.text);
    EXPECT_EQ(got, s.expected);
  }
}
}  // namespace

TEST(LogRepeats, RepeatsWithinTheWindowAreCountedAndSummarisedOnce) {
  RepeatFilter f(10s);
  play(f, {
              {0, "WARN", "accept failed", {"WARN accept failed"}},
              {1, "WARN", "accept failed", {}},
              {2, "WARN", "accept failed", {}},
              {3, "ERROR", "accept failed", {"ERROR accept failed"}},  // another level is another message
              {4, "WARN", "db down", {"WARN db down"}},
              {5, "WARN", "accept failed", {}},
              // The window of the first two has passed: their counts come out before the new line.
              {10'000, "WARN", "accept failed",
               {"WARN accept failed (repeated 3 more times)", "WARN accept failed"}},
              {10'004, "WARN", "something else", {"WARN something else"}},
              // A message that was never repeated leaves silently.
              {25'000, "WARN", "later", {"WARN later"}},
          });
}

TEST(LogRepeats, ManyDistinctMessagesKeepMemoryFixedAndLoseNoCount) {
  RepeatFilter f(10s);
  auto t0 = RepeatFilter::Clock::time_point{} + 1h;
  f.admit("WARN", "flood", t0);
  for (int i = 0; i < 1000; ++i) f.admit("WARN", "flood", t0 + 1ms);
  // A burst of distinct messages pushes the flood's slot out: its count is reported then, not dropped.
  std::vector<std::string> out;
  for (int i = 0; i < 100; ++i)
    for (auto& l : f.admit("WARN", "distinct " + std::to_string(i), t0 + 2ms)) out.push_back(l.text);
  ASSERT_EQ(out.size(), 101u);
  EXPECT_EQ(out[7], "flood (repeated 1000 more times)");
  // A very long message is kept shortened for its count line.
  std::string longText(5000, 'x');
  f.admit("WARN", longText, t0 + 3ms);
  f.admit("WARN", longText, t0 + 4ms);
  auto later = f.admit("WARN", "next", t0 + 20s);
  ASSERT_FALSE(later.empty());
  EXPECT_LT(later.front().text.size(), 1000u);
  EXPECT_NE(later.front().text.find("(repeated 1 more time)"), std::string::npos);
}
