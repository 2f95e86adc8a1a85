#include <gtest/gtest.h>

#include "domain/rate_limiter.hpp"

using orvella::domain::RateLimit;
using orvella::domain::RateLimiter;

TEST(RateLimiter, RefusesPastTheLimitUntilTheWindowEnds) {
  RateLimiter limiter(RateLimit{2, 60'000, 100});
  const std::int64_t t0 = 1'700'000'000'000;
  EXPECT_EQ(limiter.take("a", t0), 0);
  EXPECT_EQ(limiter.take("a", t0 + 1'000), 0);
  EXPECT_EQ(limiter.take("a", t0 + 10'000), 50);  // the window opened at t0
  EXPECT_EQ(limiter.take("a", t0 + 59'999), 1);
  EXPECT_EQ(limiter.take("b", t0 + 10'000), 0);  // other keys are their own
  EXPECT_EQ(limiter.take("a", t0 + 60'000), 0);
  EXPECT_EQ(limiter.take("a", t0 + 60'001), 0);
  EXPECT_GT(limiter.take("a", t0 + 60'002), 0);
}

TEST(RateLimiter, RemembersABoundedNumberOfKeys) {
  RateLimiter limiter(RateLimit{1, 60'000, 3});
  const std::int64_t t0 = 1'700'000'000'000;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(limiter.take("k" + std::to_string(i), t0 + i), 0);
  EXPECT_EQ(limiter.size(), 3u);
  EXPECT_GT(limiter.take("k9", t0 + 20), 0);  // the newest are still counted
  EXPECT_EQ(limiter.take("k0", t0 + 20), 0);  // the oldest was forgotten
  // Ended windows leave the table by themselves.
  EXPECT_EQ(limiter.take("late", t0 + 120'000), 0);
  EXPECT_EQ(limiter.size(), 1u);
}
