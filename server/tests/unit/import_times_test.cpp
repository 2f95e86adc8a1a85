// Start and end texts of imported files: ISO 8601 in its common shapes, local when no offset is given.
#include <gtest/gtest.h>

#include "domain/import_times.hpp"
#include "util/iso_time.hpp"

using orvella::parseIsoInstant;
using orvella::domain::ImportTimeReader;
using orvella::domain::TimeZone;

TEST(ImportTimes, ReadsIsoShapesInTheImportersZone) {
  auto at = [](const char* utc) { return *parseIsoInstant(utc); };
  struct Case {
    const char* zone;
    const char* text;
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"Europe/Prague", "2024-03-05T10:00:00Z", at("2024-03-05T10:00:00Z")},
      {"Europe/Prague", "2024-03-05T10:00:00.250+02:00", at("2024-03-05T08:00:00.250Z")},
      {"Europe/Prague", "2024-03-05T10:00-0130", at("2024-03-05T11:30:00Z")},
      {"Europe/Prague", "2024-03-05T10:00:00+05", at("2024-03-05T05:00:00Z")},
      {"Europe/Prague", "2024-03-05T10:00:00", at("2024-03-05T09:00:00Z")},  // winter: UTC+1
      {"Europe/Prague", "2024-07-05 10:00", at("2024-07-05T08:00:00Z")},     // summer: UTC+2
      {"Europe/Prague", "2024-07-05", at("2024-07-04T22:00:00Z")},
      {"Europe/Prague", " 2024-07-05T10:00:00Z ", at("2024-07-05T10:00:00Z")},
      // 02:30 does not exist on the spring change: read past it, at 03:30 summer time.
      {"Europe/Prague", "2024-03-31T02:30:00", at("2024-03-31T01:30:00Z")},
      // 02:30 happens twice on the autumn change: the first one counts.
      {"Europe/Prague", "2024-10-27T02:30:00", at("2024-10-27T00:30:00Z")},
      {"America/New_York", "2024-01-15T09:00:00", at("2024-01-15T14:00:00Z")},
      {"", "2024-01-15T09:00:00", at("2024-01-15T09:00:00Z")},
      {"UTC", "2024-02-30T09:00:00Z", std::nullopt},
      {"UTC", "2024-01-15T24:00:00Z", std::nullopt},
      {"UTC", "2024-01-15T09:60", std::nullopt},
      {"UTC", "2024-01-15T09", std::nullopt},
      {"UTC", "2024-01-15T09:00:00.Z", std::nullopt},
      {"UTC", "2024-01-15T09:00:00+2", std::nullopt},
      {"UTC", "2024-01-15T09:00:00Z!", std::nullopt},
      {"UTC", "15/01/2024 09:00", std::nullopt},
      {"UTC", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.text);
    ImportTimeReader reader(TimeZone::named(c.zone));
    EXPECT_EQ(reader.read(c.text), c.ms);
  }
}
