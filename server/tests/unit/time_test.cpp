// Instants on the wire and local days: the arithmetic every report and total stands on.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "model/time_zone.hpp"
#include "util/iso_time.hpp"

using namespace orvella;
using orvella::domain::CivilDate;
using orvella::domain::TimeZone;

TEST(IsoTime, ParsesWhatClientsSendAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2026-03-01T09:00:00.000Z", 1772355600000},
      {"2026-03-01T10:00:00+01:00", 1772355600000},
      {"2026-03-01T04:00:00-05:00", 1772355600000},
      {"2026-03-01T09:00:00.5Z", 1772355600500},
      {"2026-03-01T09:00:00.123456Z", 1772355600123},
      {"2024-02-29T12:00:00Z", 1709208000000},
      {"2026-02-29T12:00:00Z", std::nullopt},  // not a leap year
      {"2026-03-01T24:00:00Z", std::nullopt},
      {"2026-03-01T09:00:00", std::nullopt},  // no zone: ambiguous
      {"2026-03-01", std::nullopt},
      {"2026-03-01T09:00:00Zjunk", std::nullopt},
      {"2026-3-1T09:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseIsoInstant(c.text), c.ms);
  }
  EXPECT_EQ(formatIsoUtc(1772355600123), "2026-03-01T09:00:00.123Z");
  EXPECT_EQ(formatIsoUtc(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(*parseIsoInstant(formatIsoUtc(1709208000999)), 1709208000999);
}

TEST(IsoTime, FormatsEveryFieldWithItsPadding) {
  struct Case {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {-1, "1969-12-31T23:59:59.999Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {1709208000999, "2024-02-29T12:00:00.999Z"},
      {1704067199005, "2023-12-31T23:59:59.005Z"},
      {-62135596800000, "0001-01-01T00:00:00.000Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatIsoUtc(c.ms), c.text);
    EXPECT_EQ(parseIsoInstant(c.text), c.ms) << c.text;
  }
}

TEST(TimeZoneTest, LocalDaysAndWeeks) {
  auto prague = TimeZone::named("Europe/Prague");
  EXPECT_EQ(prague.name(), "Europe/Prague");
  EXPECT_EQ(TimeZone::named("No/Such_Zone").name(), "UTC");
  EXPECT_EQ(TimeZone::named("../../etc/passwd").name(), "UTC");
  // Before the spring switch Prague is UTC+1: 23:30 UTC on the 28th is 00:30 on the 29th there.
  EXPECT_EQ(prague.dateOf(*parseIsoInstant("2026-03-28T23:30:00Z")), (CivilDate{2026, 3, 29}));
  EXPECT_EQ(prague.dateOf(*parseIsoInstant("2026-03-28T22:30:00Z")), (CivilDate{2026, 3, 28}));
  // The day of the spring switch is 23 hours long.
  auto start = prague.startOfDay({2026, 3, 29});
  auto next = prague.startOfDay({2026, 3, 30});
  EXPECT_EQ(next - start, 23 * 3600 * 1000LL);
  EXPECT_EQ(domain::mondayOf({2026, 12, 15}), (CivilDate{2026, 12, 14}));  // a Tuesday
  EXPECT_EQ(domain::mondayOf({2026, 12, 13}), (CivilDate{2026, 12, 7}));   // a Sunday belongs to the week before
  EXPECT_EQ(domain::mondayOf({2026, 12, 14}), (CivilDate{2026, 12, 14}));
  EXPECT_EQ(domain::addDays({2024, 2, 28}, 1), (CivilDate{2024, 2, 29}));
  EXPECT_EQ(domain::addDays({2026, 1, 1}, -1), (CivilDate{2025, 12, 31}));
}

// Only names spelled as the zone database spells them are loaded: every other spelling of a real zone
// would be loaded and kept again under its own text, and "file:" or paths would read any file.
TEST(TimeZoneTest, OnlyTheDatabaseSpellingsOfZonesAreAccepted) {
  const std::pair<const char*, const char*> cases[] = {
      {"Europe/Prague", "Europe/Prague"},
      {"America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
      {"Asia/Kathmandu", "Asia/Kathmandu"},
      {"Asia/Calcutta", "Asia/Calcutta"},  // an alias browsers still report
      {"Etc/GMT+5", "Etc/GMT+5"},
      {"UTC", "UTC"},
      {"Europe//Prague", "UTC"},
      {"Europe/./Prague", "UTC"},
      {"Europe//./Prague", "UTC"},
      {"./Europe/Prague", "UTC"},
      {"Europe/Prague/", "UTC"},
      {"europe/prague", "UTC"},
      {"file:/usr/share/zoneinfo/Europe/Prague", "UTC"},
      {"file:Europe/Prague", "UTC"},
      {"/usr/share/zoneinfo/Europe/Prague", "UTC"},
      {"/etc/localtime", "UTC"},
      {"../zoneinfo/Europe/Prague", "UTC"},
      {"posix/Europe/Prague", "UTC"},
      {"right/Europe/Prague", "UTC"},
      {"zone.tab", "UTC"},
      {"tzdata.zi", "UTC"},
      {"", "UTC"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(TimeZone::named(given).name(), expected) << given;
  EXPECT_EQ(TimeZone::named(std::string_view("Europe/Prague\0x", 14)).name(), "UTC");
  EXPECT_EQ(TimeZone::named(std::string(200, 'A')).name(), "UTC");
}

TEST(TimeZoneTest, OffsetSpansCutAtEachTransition) {
  auto prague = TimeZone::named("Europe/Prague");
  auto from = *parseIsoInstant("2026-01-01T00:00:00Z");
  auto to = *parseIsoInstant("2027-01-01T00:00:00Z");
  auto spans = prague.offsetSpans(from, to);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].offsetMs, 3600000);
  EXPECT_EQ(spans[1].fromMs, *parseIsoInstant("2026-03-29T01:00:00Z"));
  EXPECT_EQ(spans[1].offsetMs, 7200000);
  EXPECT_EQ(spans[2].fromMs, *parseIsoInstant("2026-10-25T01:00:00Z"));
  EXPECT_EQ(spans[2].toMs, to);
  // Every instant's local day computed from its span agrees with the zone's own conversion.
  for (std::int64_t t = from; t < to; t += 3599999) {
    for (const auto& s : spans)
      if (t >= s.fromMs && t < s.toMs) {
        auto day = domain::civilFromDayNumber((t + s.offsetMs) / 86400000);
        ASSERT_EQ(day, prague.dateOf(t)) << formatIsoUtc(t);
      }
  }
  EXPECT_EQ(TimeZone::utc().offsetSpans(from, to).size(), 1u);
}
