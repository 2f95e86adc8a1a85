// Pure rules behind projects, clients and tags: colours, names and their keys, month bounds and the
// stretches between rate changes.
#include <gtest/gtest.h>

#include "domain/colors.hpp"
#include "domain/errors.hpp"
#include "domain/organisation_stats.hpp"
#include "domain/resource_names.hpp"
#include "util/iso_time.hpp"

using namespace orvella::domain;

TEST(Colors, OnlyHashAndSixHexDigits) {
  for (const char* ok : {"#10b981", "#ABCDEF", "#000000", "#fFfFfF"}) EXPECT_TRUE(isValidColor(ok)) << ok;
  // "# 10b98" and "#10b98g" have the right length, so each character must be checked as well.
  for (const char* bad : {"", "#fff", "10b981", "#10b98", "#10b9811", "#10b98g", "red", "# 10b98", "#10b981 "})
    EXPECT_FALSE(isValidColor(bad)) << bad;
}

// The function must count its own picks as uses. With all but the fifth colour used once, the
// first pick is p(4); then every colour has one use, the tie goes to palette order, and the second
// pick is p(0). The case asking for 13 expects one full round plus p(0), which ties it to a
// palette of 12: a change of palette size must change that number.
TEST(Colors, NewItemsTakeTheLeastUsedPaletteColourFirstInPaletteOrder) {
  auto p = [](std::size_t i) { return std::string(kPalette[i]); };
  std::vector<std::string> everyOnce(kPalette.begin(), kPalette.end());
  auto everyOnceButFifth = everyOnce;
  // Index 4 is the fifth colour, the p(4) that the gap case expects first.
  everyOnceButFifth.erase(everyOnceButFifth.begin() + 4);
  struct Case {
    const char* what;
    std::vector<std::string> existing;
    std::size_t count;
    std::vector<std::string> expected;
  } cases[] = {
      {"none yet: from the start", {}, 3, {p(0), p(1), p(2)}},
      {"used ones are passed over, any case", {"#10B981", p(2)}, 3, {p(1), p(3), p(4)}},
      {"a gap in a full round is filled first", everyOnceButFifth, 2, {p(4), p(0)}},
      {"twice used waits for the rest", [&] { auto v = everyOnce; v.push_back(p(0)); return v; }(), 1, {p(1)}},
      {"colours off the palette count for nothing", {"#123456", "red", ""}, 1, {p(0)}},
      {"more than the palette wraps around", {}, 13, [&] { auto v = everyOnce; v.push_back(p(0)); return v; }()},
      {"nothing asked", {p(0)}, 0, {}},
  };
  for (auto& c : cases) EXPECT_EQ(nextColors(c.existing, c.count), c.expected) << c.what;
}

// No single offset or parity rule covers these letters. Ř has an even code point and its small
// letter is the next one, but Ł, Ĺ and Ž are odd; Ÿ (U+0178) goes back to ÿ (U+00FF); Ё lies 0x50
// from ё where other Cyrillic capitals lie 0x20 away. × sits among the Latin capitals, and adding
// 0x20 would turn it into ÷.
TEST(ResourceNames, KeyFoldsCaseOfCommonScriptsAndTrims) {
  struct Case {
    const char* in;
    const char* key;
  } cases[] = {
      {"  Website Redesign ", "website redesign"},
      {"ŘÍZENÍ Čtvrtletí", "řízení čtvrtletí"},
      {"ÄÖÜ ÀÉÎÕ Ñ", "äöü àéîõ ñ"},
      {"ŁÓDŹ Ĺ Ž Ÿ", "łódź ĺ ž ÿ"},
      {"ΑΘΗΝΑ", "αθηνα"},
      {"МОСКВА ЁЖ", "москва ёж"},
      {"× ß 日本", "× ß 日本"},  // no case: unchanged
  };
  for (auto& c : cases) EXPECT_EQ(nameKey(c.in), c.key) << c.in;
  EXPECT_EQ(nameKey("Čaj"), nameKey("čAJ"));
}

TEST(ResourceNames, RequiredTrimmedAndAtMostHundredCharacters) {
  EXPECT_EQ(checkedResourceName("  Alpha \t", "Project"), "Alpha");
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "ř";  // 200 bytes, 100 characters
  EXPECT_EQ(checkedResourceName(hundred, "Tag"), hundred);
  // Blank, empty, and 101 characters: one past the limit.
  for (const std::string& bad : {std::string("   "), std::string(), hundred + "x"}) {
    try {
      checkedResourceName(bad, "Tag");
      // Without this line a name that is wrongly accepted would leave the try block quietly and
      // the test would pass.
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const DomainError& e) {
      EXPECT_EQ(e.kind(), DomainError::Kind::invalid);
      // rfind with position 0 can match only at the start, so this checks that the message begins
      // with the label passed in.
      EXPECT_EQ(std::string(e.what()).rfind("Tag name", 0), 0u) << e.what();
    }
  }
  // A blank description becomes no value instead of an error, unlike a blank name.
  EXPECT_FALSE(checkedDescription(std::string("  ")).has_value());
  EXPECT_EQ(checkedDescription(std::string(" x ")), std::optional<std::string>("x"));
}

// The end of a month is the first instant of the next. Prague's March 2024 therefore lasts 743
// hours, one less than 31 days. In the New York case, 03:00 UTC on 1 January is still 22:00 on 31
// December, so the month is December.
TEST(MonthAround, LocalMonthBoundsAcrossDaylightSavingAndNewYear) {
  auto ms = [](const char* iso) { return *orvella::parseIsoInstant(iso); };
  struct Case {
    const char* zone;
    const char* at;
    const char* from;
    const char* to;
  } cases[] = {
      // Prague moves to summer time on the last Sunday of March: April begins at 22:00 UTC.
      {"Europe/Prague", "2024-03-15T12:00:00Z", "2024-02-29T23:00:00Z", "2024-03-31T22:00:00Z"},
      // Still March in UTC, already April in Prague.
      {"Europe/Prague", "2024-03-31T22:30:00Z", "2024-03-31T22:00:00Z", "2024-04-30T22:00:00Z"},
      {"UTC", "2024-12-31T23:59:59Z", "2024-12-01T00:00:00Z", "2025-01-01T00:00:00Z"},
      {"America/New_York", "2025-01-01T03:00:00Z", "2024-12-01T05:00:00Z", "2025-01-01T05:00:00Z"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.at);
    auto r = monthAround(TimeZone::named(c.zone), ms(c.at));
    EXPECT_EQ(orvella::formatIsoUtc(r.fromMs), orvella::formatIsoUtc(ms(c.from)));
    EXPECT_EQ(orvella::formatIsoUtc(r.toMs), orvella::formatIsoUtc(ms(c.to)));
  }
}

TEST(RatePeriods, OnePeriodPerDistinctDateFromLocalMidnight) {
  // Rates 1 and 3 share a date and give one period, although their scopes differ; rate 5 has no
  // readable date and gives none. The dates come out sorted, not in the order of the book.
  RateBook book;
  book.rates = {
      {"1", RateScope::workspace, {}, {}, {}, 100, "2024-02-01"},
      {"2", RateScope::project, {}, std::string("p"), std::string("t2"), 200, "2024-01-15"},
      {"3", RateScope::client, std::string("c"), {}, std::string("t1"), 300, "2024-02-01"},
      {"4", RateScope::project, {}, std::string("p"), std::string("t2"), 250, "2023-12-31"},
      {"5", RateScope::workspace, {}, {}, {}, 50, "not a date"},
  };
  auto p = ratePeriods(book, TimeZone::named("Europe/Prague"));
  EXPECT_EQ(p.dates, (std::vector<std::string>{"2023-12-31", "2024-01-15", "2024-02-01"}));
  ASSERT_EQ(p.startsMs.size(), 3u);
  // startsMs runs parallel to dates: midnight on 2023-12-31 in Prague's winter time is 23:00 UTC
  // the day before.
  EXPECT_EQ(orvella::formatIsoUtc(p.startsMs[0]), "2023-12-30T23:00:00.000Z");
  EXPECT_EQ(orvella::formatIsoUtc(p.startsMs[2]), "2024-01-31T23:00:00.000Z");
  // t2 appears on two rates but is listed once, and the tags are sorted.
  EXPECT_EQ(p.ratedTags, (std::vector<std::string>{"t1", "t2"}));
  EXPECT_TRUE(ratePeriods(RateBook{}, TimeZone::utc()).dates.empty());
}
