// The bounds that keep outside input from growing sums past 64 bits: the accepted instants, and how a
// stored sum too large for an integer is read.
#include <gtest/gtest.h>

#include <limits>

#include "domain/errors.hpp"
#include "domain/instant_bounds.hpp"
#include "store/database.hpp"
#include "util/iso_time.hpp"

using namespace orvella;

TEST(InstantBounds, AcceptFrom1970UpToTheEndOf2099) {
  struct Case {
    const char* text;
    bool inRange;
  } cases[] = {
      {"1970-01-01T00:00:00.000Z", true},
      {"1969-12-31T23:59:59.999Z", false},
      {"1970-01-01T00:30:00+01:00", false},  // 1969 in UTC
      {"2099-12-31T23:59:59.999Z", true},
      {"2099-12-31T23:30:00-00:29", true},
      {"2100-01-01T00:00:00.000Z", false},
      {"2100-01-01T00:30:00+01:00", true},  // 2099 in UTC
      {"2026-03-01T09:00:00Z", true},
      {"0001-01-01T00:00:00Z", false},
      {"9999-12-31T23:59:59.999Z", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto ms = parseIsoInstant(c.text);
    ASSERT_TRUE(ms);
    EXPECT_EQ(domain::instantInRange(*ms), c.inRange);
    if (c.inRange) {
      EXPECT_NO_THROW(domain::requireInstantInRange(*ms, "Field 'startTime'"));
    } else {
      try {
        domain::requireInstantInRange(*ms, "Field 'startTime'");
        ADD_FAILURE() << "accepted";
      } catch (const domain::DomainError& e) {
        EXPECT_EQ(e.kind(), domain::DomainError::Kind::invalid);
        EXPECT_STREQ(e.what(), "Field 'startTime' must lie between 1970-01-01T00:00:00Z and 2099-12-31T23:59:59.999Z");
      }
    }
  }
  EXPECT_FALSE(domain::instantInRange(std::numeric_limits<std::int64_t>::min()));
  EXPECT_FALSE(domain::instantInRange(std::numeric_limits<std::int64_t>::max()));
}

TEST(StoredSums, AnIntegerTooLargeForSixtyFourBitsReadsAsTheLimit) {
  // PostgreSQL sums BIGINTs as NUMERIC, which can exceed the BIGINT range; SQLite may hand back a REAL.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    store::Value cell;
    std::int64_t want;
  } cases[] = {
      {std::string("123.0000000000"), 123},
      {std::string("184467440737095516160"), kMax},
      {std::string("-184467440737095516160"), kMin},
      {std::string("9223372036854775807"), kMax},
      {1e30, kMax},
      {-1e30, kMin},
      {42.9, 42},
  };
  for (const auto& c : cases) {
    store::Row row({c.cell});
    EXPECT_EQ(row.integer(0), c.want) << row.text(0);
  }
}
